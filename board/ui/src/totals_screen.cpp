/*
 * Paints a totals panel: a gauge for the rate, two icons, and right-aligned ordered and done
 * numbers, all placed by totalsPanelLayout from the current widget size. setLook supplies the
 * gauge, icons and layout, filling null icons with drawn defaults. setNumberLooks supplies the
 * number styles, and setTotals supplies the values. Each number is rendered into a cached image
 * that is redrawn only when its text or box changes; setNumberLooks empties the caches so a new
 * style shows. A double-click on a number's box emits numberDoubleClicked with the number that was
 * hit.
 */
#include "board_ui/totals_screen.h"

#include "board_ui/step_images.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace qlkb::board::screens {

namespace {

// The designed icons, used while no picture file replaces them.
QImage designedOrderedIcon()
{
    // A blue rounded sheet with four white bars, drawn at 96×96 on a transparent background.
    QImage image(96, 96, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x1F, 0x6F, 0xD0));
    p.drawRoundedRect(QRectF(14, 6, 68, 84), 8, 8);
    p.setBrush(Qt::white);
    for (int i = 0; i < 4; ++i)
        p.drawRoundedRect(QRectF(26, 22 + i * 16, 44, 6), 3, 3);
    return image;
}

QImage designedDoneIcon()
{
    // Reuses step picture 1, the green disc with a tick, scaled from 32 to 96 px.
    return stepImages().at(1).scaled(96, 96, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

} // namespace

QString totalsNumberSection(TotalsNumber number)
{
    // Any value other than Ordered maps to the qualify section.
    return number == TotalsNumber::Ordered ? QStringLiteral("TotalOrder") : QStringLiteral("TotalQualify");
}

QFont fittingFont(const QString &text, const TotalsNumberLook &look, QSize box)
{
    QFont font = look.font;
    // A few steps at most: each one scales by the remaining overflow.
    for (int i = 0; i < 6 && !text.isEmpty(); ++i) {
        // The size the text needs with its effect applied, such as a shadow, rather than plain
        // font metrics.
        const QSize need = paint::effectTextSize(text, font, look.effect);
        if (need.width() <= box.width() && need.height() <= box.height())
            break;
        // The box-to-need ratio on the tighter axis; max(...,1) avoids a division by zero. For
        // example, need 500×100 in a 250×129 box gives 0.5, so 48 pt becomes 24 pt.
        const double scale = std::min(double(box.width()) / std::max(need.width(), 1),
                                      double(box.height()) / std::max(need.height(), 1));
        // The 0.95 cap makes every pass shrink by at least 5%, even when the ratio rounds to just
        // under 1 and the text still overflows.
        const double size = font.pointSizeF() * std::min(scale, 0.95);
        // Shrinking stops at the minimum point size. A box too small for any text, such as 3×3,
        // ends at exactly kMinNumberPointSize.
        if (size <= kMinNumberPointSize) {
            font.setPointSizeF(kMinNumberPointSize);
            break;
        }
        font.setPointSizeF(size);
    }
    return font;
}

TotalsScreen::TotalsScreen(QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    // Applying a default look here fills in the drawn icons before the first paint.
    setLook(TotalsLook{});
}

void TotalsScreen::setLook(const TotalsLook &look)
{
    m_look = look;
    if (m_look.orderedIcon.isNull())
        m_look.orderedIcon = designedOrderedIcon();
    if (m_look.doneIcon.isNull())
        m_look.doneIcon = designedDoneIcon();
    update();
}

void TotalsScreen::setNumberLooks(const TotalsNumberLook &ordered, const TotalsNumberLook &done)
{
    m_ordered = ordered;
    m_done = done;
    // The cache compares only text and box, so a new style would otherwise keep showing the old
    // rendering.
    m_orderedImage.image = m_doneImage.image = QImage();
    update();
}

void TotalsScreen::setTotals(const Totals &totals)
{
    m_totals = totals;
    update();
}

void TotalsScreen::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // The layout is recomputed on every paint from the current size, so resizing needs no extra
    // bookkeeping.
    const TotalsPanelLayout layout = totalsPanelLayout(size(), m_look.layout);
    paint::paintGauge(painter, layout.gauge, m_totals.rate, m_look.gauge);
    painter.drawImage(layout.orderedIcon, m_look.orderedIcon);
    painter.drawImage(layout.doneIcon, m_look.doneIcon);
    painter.drawImage(layout.orderedNumber.topLeft(),
                      numberImage(m_orderedImage, m_totals.ordered, m_ordered, layout.orderedNumber.size()));
    painter.drawImage(layout.doneNumber.topLeft(),
                      numberImage(m_doneImage, m_totals.done, m_done, layout.doneNumber.size()));
}

std::optional<TotalsNumber> TotalsScreen::numberAt(QPoint point) const
{
    // Uses the same layout as paintEvent, so the hit areas match what is drawn.
    const TotalsPanelLayout layout = totalsPanelLayout(size(), m_look.layout);
    if (layout.orderedNumber.contains(point))
        return TotalsNumber::Ordered;
    if (layout.doneNumber.contains(point))
        return TotalsNumber::Done;
    return std::nullopt;
}

void TotalsScreen::mouseDoubleClickEvent(QMouseEvent *event)
{
    // A point outside both numbers ignores the event, so it can propagate to the parent.
    if (const std::optional<TotalsNumber> number = numberAt(event->position().toPoint()))
        emit numberDoubleClicked(*number);
    else
        event->ignore();
}

const QImage &TotalsScreen::numberImage(RenderedNumber &rendered, const QString &text,
                                        const TotalsNumberLook &look, QSize box)
{
    // Re-renders only when the cache is empty or the text or box differ from the last rendering.
    if (rendered.image.isNull() || rendered.text != text || rendered.box != box) {
        rendered.text = text;
        rendered.box = box;
        // The image is at least 1×1 so an empty box still yields a valid image. Painting still
        // uses the original box.
        rendered.image = QImage(box.expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
        rendered.image.fill(Qt::transparent);
        QPainter painter(&rendered.image);
        paint::paintEffectText(painter, QRect(QPoint(0, 0), box), text, fittingFont(text, look, box),
                               look.colour, look.effect, Qt::AlignRight | Qt::AlignVCenter);
    }
    return rendered.image;
}

} // namespace qlkb::board::screens
