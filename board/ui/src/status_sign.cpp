/*
 * Shows a short text on a rounded amber plate pinned inside the bottom-right corner of a given
 * area, letting mouse events pass through and hiding while the text or the area is empty. place()
 * stores the area and derives the plate's size and position from a height that scales with that
 * area. setText() reuses the stored area, so the sign follows text changes without being placed
 * again. paintEvent works from the widget's own size with the same font rule as place().
 */
#include "board_ui/status_sign.h"

#include <QFontMetrics>
#include <QPainter>

#include <algorithm>

namespace qlkb::board::screens {

namespace {

int plateHeightFor(const QRect &area)
{
    // One eighteenth of the area height, kept within 22..56 px: a 720 px area gives 40, and a 300
    // px area gives 16, which is raised to 22.
    return std::clamp(area.height() / 18, 22, 56);
}

} // namespace

StatusSign::StatusSign(QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TranslucentBackground);
    hide();
}

QFont StatusSign::signFont(int plateHeight) const
{
    QFont f = font();
    // The text is 11/20 of the plate height and never below 10 px: a 40 px plate gives 22 px.
    f.setPixelSize(std::max(10, plateHeight * 11 / 20));
    f.setBold(true);
    return f;
}

void StatusSign::setText(const QString &text)
{
    if (text == m_text)
        return;
    m_text = text;
    place(m_area);
    update();
}

void StatusSign::place(const QRect &area)
{
    m_area = area;
    if (m_text.isEmpty() || area.isEmpty()) {
        hide();
        return;
    }
    const int height = plateHeightFor(area);
    const int margin = height / 4;
    const int textWidth = QFontMetrics(signFont(height)).horizontalAdvance(m_text);
    // The text gets one plate height of padding, but the plate never exceeds the area minus a
    // margin on each side. With height 40, margin 10 and 200 px of text, it is 240 wide unless the
    // area is narrower than 260.
    const int width = std::min(textWidth + height, area.width() - 2 * margin);
    // right()+1 and bottom()+1 are the area's exclusive edges, so the plate ends a margin inside
    // the corner.
    setGeometry(area.right() + 1 - margin - width, area.bottom() + 1 - margin - height, width, height);
    raise();
    show();
}

void StatusSign::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset keeps the 1.5 px outline from being clipped at the widget edge.
    const QRectF plate = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const double radius = height() / 4.0;
    painter.setPen(QPen(QColor(255, 190, 40, 220), 1.5));
    painter.setBrush(QColor(30, 20, 10, 190));
    painter.drawRoundedRect(plate, radius, radius);
    const QFont f = signFont(height());
    painter.setFont(f);
    painter.setPen(QColor(255, 200, 60));
    // Half a plate height of inset on each side matches the padding added in place(). The text is
    // elided when that width was capped.
    const QRect textRect = rect().adjusted(height() / 2, 0, -height() / 2, 0);
    const QString shown = QFontMetrics(f).elidedText(m_text, Qt::ElideRight, textRect.width());
    painter.drawText(textRect, Qt::AlignCenter, shown);
}

} // namespace qlkb::board::screens
