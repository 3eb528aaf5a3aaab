/*
 * Draws a percentage bar into a table cell: a grey-framed light trough inset from the cell and,
 * inside the frame, a bar as wide as the value's share of the interior. The bar is shaded top to
 * bottom from a lighter to a darker bar colour.
 */
#include "board_paint/progress_bar.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

namespace qlkb::paint {

void paintProgressBar(QPainter &painter, const QRect &cell, double value, const QColor &barColor)
{
    if (cell.width() < 3 || cell.height() < 3)
        return;
    // Values outside 0..100 are clamped, and NaN or infinity draws an empty bar.
    const double clamped = std::isfinite(value) ? std::clamp(value, 0.0, 100.0) : 0.0;
    // Saving and restoring returns the caller's pen, brush and hints unchanged.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    // A trough inset from the cell, a thin frame and the bar inside it.
    const int inset = std::max(1, std::min(cell.height() / 6, 4));
    const QRect trough = cell.adjusted(inset, inset, -inset, -inset);
    painter.setPen(QColor(0x80, 0x80, 0x80));
    painter.setBrush(QColor(0xF4, 0xF4, 0xF4));
    // Shrinking by one keeps the one-pixel frame inside the trough.
    painter.drawRect(trough.adjusted(0, 0, -1, -1));
    const QRect inner = trough.adjusted(1, 1, -1, -1);
    // Example: a 240 x 40 cell gives inset 4, a 232 x 32 trough and a 230-wide interior, so value
    // 60 fills 138 pixels.
    const int filled = static_cast<int>(std::lround(inner.width() * clamped / 100.0));
    if (filled > 0) {
        const QRect bar(inner.topLeft(), QSize(filled, inner.height()));
        QLinearGradient shade(bar.topLeft(), bar.bottomLeft());
        shade.setColorAt(0.0, barColor.lighter(135));
        shade.setColorAt(0.5, barColor);
        shade.setColorAt(1.0, barColor.darker(125));
        painter.fillRect(bar, shade);
    }
    painter.restore();
}

} // namespace qlkb::paint
