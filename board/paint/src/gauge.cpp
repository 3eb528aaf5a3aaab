/*
 * Draws a circular percentage gauge: a track ring, a filled arc for the value, a shaded inner dial
 * face and centred digits, all sized from the smaller side of the area. The percentage is clamped
 * to 0..100, and a non-finite value counts as 0, for both the arc and gaugeText's label.
 */
#include "board_paint/gauge.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

namespace qlkb::paint {

namespace {

double clampPercent(double percent)
{
    return std::isfinite(percent) ? std::clamp(percent, 0.0, 100.0) : 0.0;
}

} // namespace

QString gaugeText(double percent)
{
    // Rounding happens after clamping: 99.5 shows "100%" and NaN shows "0%".
    return QString::number(static_cast<int>(std::lround(clampPercent(percent)))) + QLatin1Char('%');
}

void paintGauge(QPainter &painter, const QRect &area, double percent, const GaugeLook &look)
{
    const int side = std::min(area.width(), area.height());
    // Areas whose smaller side is under 8 pixels draw nothing.
    if (side < 8)
        return;
    const double value = clampPercent(percent);
    const QRectF circle(area.x() + (area.width() - side) / 2.0, area.y() + (area.height() - side) / 2.0, side,
                        side);
    // The ring is 12% of the side. The pen is centred on a rectangle inset by half the ring, so
    // the stroke's outer edge touches the circle; side 100 gives ring 12 and a ring rectangle from
    // 6 to 94.
    const double ring = side * 0.12;
    const QRectF ringRect = circle.adjusted(ring / 2, ring / 2, -ring / 2, -ring / 2);

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);

    // Track: the whole ring in the background colour.
    QPen track(look.track, ring, Qt::SolidLine, Qt::FlatCap);
    painter.setPen(track);
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(ringRect);

    // Fill: clockwise from twelve o'clock, in sixteenths of a degree.
    if (value > 0.0) {
        QPen fill(look.fill, ring, Qt::SolidLine, Qt::FlatCap);
        painter.setPen(fill);
        // Qt counts arc angles in sixteenths of a degree, counter-clockwise positive, so the
        // negative span runs clockwise. For 25% the span is -1440 from the start angle 1440.
        const int span = -static_cast<int>(std::lround(value / 100.0 * 360.0 * 16.0));
        painter.drawArc(ringRect, 90 * 16, span);
    }

    // Inner circle with a soft rim so it reads as a dial face.
    const double gap = ring * 0.35;
    // The face is inset by 1.35 ring widths: side 100 gives 16.2 per side and a diameter of 67.6.
    const QRectF innerRect = circle.adjusted(ring + gap, ring + gap, -(ring + gap), -(ring + gap));
    QRadialGradient face(innerRect.center(), innerRect.width() / 2.0,
                         innerRect.center() - QPointF(innerRect.width() / 6.0, innerRect.height() / 6.0));
    face.setColorAt(0.0, look.inner.lighter(130));
    face.setColorAt(1.0, look.inner);
    painter.setPen(Qt::NoPen);
    painter.setBrush(face);
    painter.drawEllipse(innerRect);

    // Digits, shrunk when the font would not fit the inner circle.
    const QString text = gaugeText(value);
    QFont font = look.digitsFont;
    const double room = innerRect.width() * 0.8;
    QFontMetricsF metrics(font);
    const double width = metrics.horizontalAdvance(text);
    // The font shrinks by room over width, through whichever of point size or pixel size the font
    // uses, and never goes below 4.
    if (width > room && width > 0) {
        const double scale = room / width;
        if (font.pointSizeF() > 0)
            font.setPointSizeF(std::max(4.0, font.pointSizeF() * scale));
        else
            font.setPixelSize(std::max(4, static_cast<int>(font.pixelSize() * scale)));
    }
    painter.setFont(font);
    painter.setPen(look.digitsColor);
    painter.drawText(innerRect, Qt::AlignCenter, text);
    painter.restore();
}

} // namespace qlkb::paint
