#pragma once
// The progress bar of a process column cell: a bar from 0 to 100 in the column's colour, no text.
#include <QColor>
#include <QRect>

class QPainter;

namespace qlkb::paint {

// Paints the bar into `cell`; `value` is clamped to 0..100 (not finite: 0).
void paintProgressBar(QPainter &painter, const QRect &cell, double value, const QColor &barColor);

} // namespace qlkb::paint
