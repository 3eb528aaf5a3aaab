#pragma once
// Value axis of a chart: a range with round tick steps that holds every value and zero.
#include <QList>
#include <QString>

namespace qlkb::paint::detail {

// Values beyond this magnitude are drawn at it, so the axis arithmetic stays finite.
inline constexpr double kLargestDrawnValue = 1e15;

struct ValueScale
{
    double min = 0;
    double max = 1;
    double step = 0.2;
    QList<double> ticks() const;
    QString label(double tick) const;
    // Pixel row of `value` on an axis whose `min` sits at `bottom` and `max` `height` pixels above it.
    // Values beyond the range sit at its ends; a value that is not finite sits at 0.
    double pixelOf(double value, double bottom, double height) const;
};

// A finite value clamped to the drawable range; not finite gives 0.
double drawableValue(double value);

// The scale for `values` (any, including none).
ValueScale scaleFor(const QList<double> &values);

// The text a value mark shows: whole numbers without decimals, others with at most two.
QString markText(double value);

} // namespace qlkb::paint::detail
