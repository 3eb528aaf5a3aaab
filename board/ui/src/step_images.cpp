/*
 * Draws a fixed list of 32×32 transparent status pictures once and hands them out by index. Small
 * helpers each paint one figure onto a fresh canvas: an outlined ring, a filled disc with an
 * optional tick or cross, or a filled triangle, star or rounded square. build() puts them in a
 * fixed order, and that position is the number callers use to pick a picture. stepImages() builds
 * the list on its first call and returns the same list after that.
 */
#include "board_ui/step_images.h"

#include <QPainter>
#include <QPainterPath>

namespace qlkb::board::screens {

namespace {

constexpr int kSide = 32;

QImage canvas()
{
    // Premultiplied ARGB filled with transparent, so everything outside the figure stays
    // see-through.
    QImage image(kSide, kSide, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

void tick(QPainter &p, const QColor &colour)
{
    p.setPen(QPen(colour, 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // Three points in canvas coordinates forming a short stroke down and a long stroke up. Round
    // caps and joins soften its ends at this small size.
    p.drawPolyline(QList<QPointF>{{8, 16.5}, {14, 22.5}, {24.5, 10}});
}

void cross(QPainter &p, const QColor &colour)
{
    p.setPen(QPen(colour, 4, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(10, 10), QPointF(22, 22));
    p.drawLine(QPointF(22, 10), QPointF(10, 22));
}

// mark may be null, which gives a plain coloured disc; markColour is then unused.
QImage disc(const QColor &fill, void (*mark)(QPainter &, const QColor &), const QColor &markColour)
{
    QImage image = canvas();
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // The outline is a darker shade of the fill. The 2 px inset below keeps the pen inside the
    // canvas.
    p.setPen(QPen(fill.darker(130), 1.5));
    p.setBrush(fill);
    p.drawEllipse(QRectF(2, 2, kSide - 4, kSide - 4));
    if (mark)
        mark(p, markColour);
    return image;
}

QImage ring(const QColor &colour)
{
    QImage image = canvas();
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(colour, 3));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QRectF(4, 4, kSide - 8, kSide - 8));
    return image;
}

QImage shape(const QColor &colour, int corners)
{
    QImage image = canvas();
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(colour.darker(140), 1.5));
    p.setBrush(colour);
    QPainterPath path;
    // corners selects the figure: 3 gives a triangle, 5 a star, and any other value a rounded
    // square.
    if (corners == 3) {
        path.moveTo(16, 3);
        path.lineTo(29, 28);
        path.lineTo(3, 28);
        path.closeSubpath();
    } else if (corners == 5) {
        for (int i = 0; i < 10; ++i) {
            // Ten points, 36° apart, starting straight up at -π/2. Even points lie at radius 14
            // and odd points at 6, so the even ones are the five tips. The centre sits at y 16.5
            // to balance the figure vertically.
            const double angle = -M_PI / 2 + i * M_PI / 5;
            const double radius = i % 2 == 0 ? 14 : 6;
            const QPointF point(16 + radius * std::cos(angle), 16.5 + radius * std::sin(angle));
            // The first point starts the path and each later one extends it.
            i == 0 ? path.moveTo(point) : path.lineTo(point);
        }
        path.closeSubpath();
    } else {
        path.addRoundedRect(QRectF(4, 4, kSide - 8, kSide - 8), 4, 4);
    }
    p.drawPath(path);
    return image;
}

QList<QImage> build()
{
    const QColor green(0x1E, 0xA0, 0x3C), red(0xD8, 0x2A, 0x2A), blue(0x1F, 0x6F, 0xD0),
        orange(0xF0, 0x8C, 0x00), grey(0x9A, 0x9A, 0x9A), yellow(0xF5, 0xC2, 0x00);
    // Position in this list is the picture's number, e.g. 3 is the red disc with a cross.
    // Inserting or reordering entries renumbers every picture after it.
    return {
        ring(grey),                           // 0 not started
        disc(green, tick, Qt::white),         // 1 done
        disc(blue, tick, Qt::white),          // 2 done, blue
        disc(red, cross, Qt::white),          // 3 stopped
        disc(orange, nullptr, {}),            // 4 orange light
        disc(green, nullptr, {}),             // 5 green light
        disc(red, nullptr, {}),               // 6 red light
        shape(yellow, 5),                     // 7 star
        shape(orange, 3),                     // 8 warning
        shape(blue, 4),                       // 9 blue square
        shape(green, 4),                      // 10 green square
        disc(QColor(Qt::white), tick, green), // 11 yes mark
        disc(yellow, tick, Qt::white),        // 12 done, yellow
        disc(grey, tick, Qt::white),          // 13 done, grey
        disc(grey, cross, Qt::white),         // 14 cancelled
        shape(red, 5),                        // 15 red star
        ring(green),                          // 16 green ring
        ring(red),                            // 17 red ring
    };
}

} // namespace

const QList<QImage> &stepImages()
{
    // A function-local static is built on the first call only. Later calls return the same list by
    // reference.
    static const QList<QImage> images = build();
    return images;
}

} // namespace qlkb::board::screens
