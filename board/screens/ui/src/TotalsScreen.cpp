/*
 * Draws the totals screen: the completion gauge, two icons and the ordered and completed numbers,
 * in the rectangles that totalsPanelLayout derives from the widget's size. setLook, setNumberLooks
 * and setTotals only store their values and schedule a repaint, and paintEvent does all the
 * drawing. Icons left null in the look are replaced by designed ones when the look is set. Each
 * number's font is shrunk by fittingFont until the text fits its box.
 */
#include "screens_ui/TotalsScreen.h"

#include "screens_ui/StepImages.h"

#include <QPainter>
#include <QPainterPath>

namespace qlkb::board::screens {

namespace {

// The designed icons, used while no picture file replaces them.
QImage designedOrderedIcon()
{
    // Premultiplied ARGB filled with transparent, so the panel shows through everywhere outside
    // the drawn shapes.
    QImage image(96, 96, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x1F, 0x6F, 0xD0));
    p.drawRoundedRect(QRectF(14, 6, 68, 84), 8, 8);
    p.setBrush(Qt::white);
    // Four white bars across the card, at y = 22, 38, 54 and 70.
    for (int i = 0; i < 4; ++i)
        p.drawRoundedRect(QRectF(26, 22 + i * 16, 44, 6), 3, 3);
    return image;
}

QImage designedDoneIcon()
{
    // The second step picture, fitted into 96 x 96 with its aspect ratio kept.
    return stepImages().at(1).scaled(96, 96, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

} // namespace

QFont fittingFont(const QString &text, const TotalsNumberLook &look, QSize box)
{
    QFont font = look.font;
    // A few steps at most: each one scales by the remaining overflow.
    for (int i = 0; i < 6 && !text.isEmpty(); ++i) {
        const QSize need = paint::effectTextSize(text, font, look.effect);
        if (need.width() <= box.width() && need.height() <= box.height())
            break;
        // Takes the tighter of the two ratios, and the max(…, 1) keeps a zero size from dividing
        // by zero. For example, a 400 x 50 text in a 200 x 60 box gives 0.5, so 48 pt becomes 24
        // pt; the next pass measures again because the effect need not scale with the font.
        const double scale = std::min(double(box.width()) / std::max(need.width(), 1),
                                      double(box.height()) / std::max(need.height(), 1));
        // The 0.95 cap makes each pass shrink by at least 5%, so a ratio of 0.99 that rounding
        // keeps just over the box still makes progress.
        const double size = font.pointSizeF() * std::min(scale, 0.95);
        if (size <= MinNumberPointSize) {
            font.setPointSizeF(MinNumberPointSize);
            break;
        }
        font.setPointSizeF(size);
    }
    return font;
}

TotalsScreen::TotalsScreen(QWidget *parent) : QWidget(parent)
{
    // Lets the parent panel's background show through behind the screen.
    setAttribute(Qt::WA_TranslucentBackground);
    // Going through setLook gives a new screen the designed icons from the start.
    setLook(TotalsLook{});
}

void TotalsScreen::setLook(const TotalsLook &look)
{
    m_look = look;
    // Null icons are replaced here, so paintEvent never draws a null image.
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
    const TotalsPanelLayout layout = totalsPanelLayout(size(), m_look.layout);
    paint::paintGauge(painter, layout.gauge, m_totals.rate, m_look.gauge);
    painter.drawImage(layout.orderedIcon, m_look.orderedIcon);
    painter.drawImage(layout.doneIcon, m_look.doneIcon);
    // The font is fitted on every paint against the current rectangle, so a resize refits the
    // numbers.
    const auto number = [&](const QRect &area, const QString &text, const TotalsNumberLook &look) {
        paint::paintEffectText(painter, area, text, fittingFont(text, look, area.size()), look.colour,
                               look.effect, Qt::AlignRight | Qt::AlignVCenter);
    };
    number(layout.orderedNumber, m_totals.ordered, m_ordered);
    number(layout.doneNumber, m_totals.done, m_done);
}

} // namespace qlkb::board::screens
