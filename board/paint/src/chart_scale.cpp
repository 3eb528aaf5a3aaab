/*
 * Builds a value axis for charts. scaleFor folds every value through drawableValue into a range
 * that always includes zero. It then picks a 1, 2 or 5 step aimed at about five intervals and
 * widens both ends to whole multiples of that step. ticks, label and pixelOf only read the
 * resulting min, max and step, and rely on max > min and step > 0, which scaleFor gives. markText
 * formats one bar's value on its own, without the scale.
 */
#include "chart_scale.h"

#include <algorithm>
#include <cmath>

namespace qlkb::paint::detail {

double drawableValue(double value)
{
    if (!std::isfinite(value))
        return 0.0;
    return std::clamp(value, -kLargestDrawnValue, kLargestDrawnValue);
}

namespace {

// 1, 2 or 5 times a power of ten, at least `rough`.
double roundStep(double rough)
{
    // Example: rough 3.2 gives power 1 and returns 5; rough 0.04 gives power 0.01 and returns
    // 0.05. The 1e-9 tolerance lets a rough of exactly 2 return 2 even when log10 and pow leave
    // power slightly off.
    const double power = std::pow(10.0, std::floor(std::log10(rough)));
    for (double m : {1.0, 2.0, 5.0, 10.0})
        if (m * power >= rough * (1 - 1e-9))
            return m * power;
    return 10.0 * power;
}

} // namespace

ValueScale scaleFor(const QList<double> &values)
{
    // Starting both ends at 0 keeps zero on the axis, and an empty list stays at 0..0, which the
    // next check widens to 0..1.
    double lo = 0.0;
    double hi = 0.0;
    for (double v : values) {
        const double d = drawableValue(v);
        lo = std::min(lo, d);
        hi = std::max(hi, d);
    }
    if (hi == lo)
        hi = lo + 1.0;
    ValueScale scale;
    // Example: values {3, 17} give lo 0, hi 17, step roundStep(3.4) = 5, min 0 and max 20; 20 - 17
    // = 3 is not under 1.25, so max stays 20. Values {10} give step 2 and max 10, which is then
    // raised to 12.
    scale.step = roundStep((hi - lo) / 5.0);
    scale.min = std::floor(lo / scale.step) * scale.step;
    scale.max = std::ceil(hi / scale.step) * scale.step;
    // Room above the highest bar for its value mark.
    if (hi > 0 && scale.max - hi < scale.step * 0.25)
        scale.max += scale.step;
    return scale;
}

QList<double> ValueScale::ticks() const
{
    QList<double> out;
    // lround absorbs floating error in the division, and the cap of 100 bounds the list at 101
    // ticks.
    const int count = static_cast<int>(std::lround((max - min) / step));
    for (int i = 0; i <= count && i <= 100; ++i)
        out.append(min + i * step);
    return out;
}

QString ValueScale::label(double tick) const
{
    if (std::abs(tick) < step * 1e-6)
        return QStringLiteral("0");
    if (std::abs(tick) >= 1e12)
        return QString::number(tick, 'g', 4);
    // Decimals follow the step: step 0.2 gives ceil(0.699) = 1 decimal, and step 0.05 gives
    // ceil(1.301) = 2; the result is capped at 6.
    const int decimals = step >= 1.0 ? 0 : std::min(6, static_cast<int>(std::ceil(-std::log10(step) - 1e-9)));
    return QString::number(tick, 'f', decimals);
}

double ValueScale::pixelOf(double value, double bottom, double height) const
{
    const double v = std::clamp(std::isfinite(value) ? value : 0.0, min, max);
    return bottom - (v - min) / (max - min) * height;
}

QString markText(double value)
{
    if (!std::isfinite(value))
        return QStringLiteral("0");
    if (std::abs(value) >= 1e12)
        return QString::number(value, 'g', 6);
    if (value == std::floor(value))
        return QString::number(value, 'f', 0);
    QString text = QString::number(value, 'f', 2);
    while (text.endsWith(QLatin1Char('0')))
        text.chop(1);
    if (text.endsWith(QLatin1Char('.')))
        text.chop(1);
    return text;
}

} // namespace qlkb::paint::detail
