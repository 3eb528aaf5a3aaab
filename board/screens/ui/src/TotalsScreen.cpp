#include "screens_ui/TotalsScreen.h"

#include "screens_ui/StepImages.h"

#include <QPainter>
#include <QPainterPath>

namespace qlkb::board::screens {

namespace {

// The designed icons, used while no picture file replaces them.
QImage designedOrderedIcon()
{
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
    return stepImages().at(1).scaled(96, 96, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

} // namespace

TotalsScreen::TotalsScreen(QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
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
    const auto number = [&](const QRect &area, const QString &text, const QFont &font, const QColor &colour) {
        painter.setFont(font);
        painter.setPen(colour);
        painter.drawText(area, Qt::AlignRight | Qt::AlignVCenter, text);
    };
    number(layout.orderedNumber, m_totals.ordered, m_look.orderedFont, m_look.orderedColour);
    number(layout.doneNumber, m_totals.done, m_look.doneFont, m_look.doneColour);
}

} // namespace qlkb::board::screens
