#pragma once
// The completion gauge of the totals screen: a ring whose arc fills clockwise from the top with the
// completion rate, an inner circle, and the rate as a whole number with "%" in the middle.
#include <QColor>
#include <QFont>
#include <QRect>

class QPainter;

namespace qlkb::paint {

struct GaugeLook
{
    QColor fill{100, 0, 0};  // [system] Circle1Color1: the filled part of the ring
    QColor track{100, 0, 0}; // [system] Circle1Color2: the unfilled part of the ring
    QColor inner{100, 0, 0}; // [system] Circle1Color3: the inner circle
    QFont digitsFont{QStringLiteral("宋体"), 44};
    QColor digitsColor{Qt::black};
};

// The gauge's maximum is 100; `percent` is clamped to 0..100 (not finite: 0). The gauge is a circle
// centred in `area` with the diameter of its shorter side.
void paintGauge(QPainter &painter, const QRect &area, double percent, const GaugeLook &look);

// The digits the gauge shows for `percent`, e.g. "87%".
QString gaugeText(double percent);

} // namespace qlkb::paint
