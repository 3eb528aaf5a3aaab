/*
 * Fills a background image with a two-colour gradient of one of several kinds, optionally covered
 * by a picture in one of several placements. A ColorRamp precomputes the colours once. The fill
 * helpers map each pixel centre to a position 0..1 on that ramp and write 32-bit pixels straight
 * into the scan lines, and paintPicture then draws the picture with QPainter. backgroundLookFor
 * turns stored settings into a look, and paintBackground or renderBackground applies it, with
 * images of other formats painted through an RGB32 copy.
 */
#include "board_paint/background.h"

#include "board_paint/color.h"

#include <QPainter>
#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace qlkb::paint {

namespace {

// Gradient position 0 (start colour) .. kSteps - 1 (end colour).
constexpr int kSteps = 1024;

// Table of kSteps colours from the start colour to the end colour, so filling a pixel is one index
// lookup instead of three interpolations.
class ColorRamp
{
public:
    ColorRamp(const QColor &start, const QColor &end)
    {
        const QRgb a = start.rgb();
        const QRgb b = end.rgb();
        for (int i = 0; i < kSteps; ++i) {
            // Step i mixes at t = i / 1023, so entry 0 is exactly the start colour and entry 1023
            // exactly the end colour; each channel is rounded to nearest.
            const double t = static_cast<double>(i) / (kSteps - 1);
            auto mix = [t](int from, int to) {
                return static_cast<int>(std::lround(from + (to - from) * t));
            };
            m_colors[static_cast<std::size_t>(i)] =
                qRgb(mix(qRed(a), qRed(b)), mix(qGreen(a), qGreen(b)), mix(qBlue(a), qBlue(b)));
        }
    }
    // t in [0, 1]
    QRgb at(double t) const
    {
        // Adding 0.5 before truncation picks the nearest entry: t 0.5 gives 511.5 + 0.5 = 512. The
        // clamp puts any t outside 0..1 on the end entries.
        const int i = std::clamp(static_cast<int>(t * (kSteps - 1) + 0.5), 0, kSteps - 1);
        return m_colors[static_cast<std::size_t>(i)];
    }

private:
    std::array<QRgb, kSteps> m_colors{};
};

// Pixel centre in 0..1 along an axis of `length` pixels.
std::vector<double> axisPositions(int length)
{
    // Centres never reach 0 or 1: with length 4 they are 0.125, 0.375, 0.625 and 0.875, so the
    // outermost pixels fall just short of the pure end colours.
    std::vector<double> pos(static_cast<std::size_t>(length));
    for (int i = 0; i < length; ++i)
        pos[static_cast<std::size_t>(i)] = (i + 0.5) / length;
    return pos;
}

// Distance from the middle of the axis in 0 (middle) .. 1 (edge).
double fromMiddle(double pos)
{
    // E.g. 0.125 gives 0.75 and 0.5 gives 0.
    return std::abs(pos - 0.5) * 2.0;
}

QRgb *scanLine(QImage &image, int y)
{
    // Reads each pixel as one QRgb word, which holds only for the 32-bit formats that
    // paintBackground lets through to the fills.
    return reinterpret_cast<QRgb *>(image.scanLine(y));
}

// Fills every row with the same colours that depend on x only.
void fillByColumn(QImage &image, const ColorRamp &ramp, double (*tOf)(double))
{
    // The row is computed once and copied into every scan line.
    const auto xs = axisPositions(image.width());
    std::vector<QRgb> row(xs.size());
    for (std::size_t x = 0; x < xs.size(); ++x)
        row[x] = ramp.at(tOf(xs[x]));
    for (int y = 0; y < image.height(); ++y)
        std::copy(row.begin(), row.end(), scanLine(image, y));
}

// Fills each row with one colour that depends on y only.
void fillByRow(QImage &image, const ColorRamp &ramp, double (*tOf)(double))
{
    const auto ys = axisPositions(image.height());
    for (int y = 0; y < image.height(); ++y) {
        QRgb *line = scanLine(image, y);
        std::fill(line, line + image.width(), ramp.at(tOf(ys[static_cast<std::size_t>(y)])));
    }
}

// A template so that the capturing lambda of BigSquareBox can be passed; the other fills take
// plain function pointers, which only lambdas without captures convert to.
template <typename TOf> void fillByPixel(QImage &image, const ColorRamp &ramp, TOf tOf)
{
    const auto xs = axisPositions(image.width());
    const auto ys = axisPositions(image.height());
    for (int y = 0; y < image.height(); ++y) {
        QRgb *line = scanLine(image, y);
        const double fy = ys[static_cast<std::size_t>(y)];
        for (int x = 0; x < image.width(); ++x)
            line[x] = ramp.at(tOf(xs[static_cast<std::size_t>(x)], fy));
    }
}

void paintGradient(QImage &image, const QColor &start, const QColor &end, GradientKind kind)
{
    const ColorRamp ramp(start, end);
    const double w = image.width();
    const double h = image.height();
    switch (kind) {
    case GradientKind::HorizontalEnd:
        // Start colour at the left edge, end colour at the right.
        fillByColumn(image, ramp, [](double f) { return f; });
        break;
    case GradientKind::HorizontalBox:
        // End colour down the middle, start colour at both sides; HorizontalCenter below is the
        // reverse.
        fillByColumn(image, ramp, [](double f) { return 1.0 - fromMiddle(f); });
        break;
    case GradientKind::HorizontalCenter:
        fillByColumn(image, ramp, [](double f) { return fromMiddle(f); });
        break;
    case GradientKind::VerticalEnd:
        fillByRow(image, ramp, [](double f) { return f; });
        break;
    case GradientKind::VerticalBox:
        fillByRow(image, ramp, [](double f) { return 1.0 - fromMiddle(f); });
        break;
    case GradientKind::VerticalCenter:
        fillByRow(image, ramp, [](double f) { return fromMiddle(f); });
        break;
    case GradientKind::DiagonalDown:
        // Start colour at the top-left corner, end colour at the bottom-right; DiagonalUp runs
        // from the bottom-left to the top-right.
        fillByPixel(image, ramp, [](double fx, double fy) { return (fx + fy) / 2.0; });
        break;
    case GradientKind::DiagonalUp:
        fillByPixel(image, ramp, [](double fx, double fy) { return (fx + 1.0 - fy) / 2.0; });
        break;
    case GradientKind::SquareBox:
        // Rings that follow the image's proportions: end colour at the centre, start colour along
        // the border.
        fillByPixel(image, ramp,
                    [](double fx, double fy) { return 1.0 - std::max(fromMiddle(fx), fromMiddle(fy)); });
        break;
    case GradientKind::BigSquareBox: {
        // Square rings: distances in pixels, scaled by the longer half side.
        const double sx = w / std::max(w, h);
        const double sy = h / std::max(w, h);
        fillByPixel(image, ramp, [sx, sy](double fx, double fy) {
            return 1.0 - std::max(fromMiddle(fx) * sx, fromMiddle(fy) * sy);
        });
        break;
    }
    }
}

void paintPicture(QImage &target, const QImage &picture, PictureStyle style)
{
    QPainter painter(&target);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    const QRect area = target.rect();
    const QSize own = picture.size();
    switch (style) {
    case PictureStyle::Center: {
        // Halving a negative difference crops a picture larger than the target about equally on
        // both sides.
        painter.drawImage(QPoint((area.width() - own.width()) / 2, (area.height() - own.height()) / 2),
                          picture);
        break;
    }
    case PictureStyle::Clip:
        painter.drawImage(QPoint(0, 0), picture);
        break;
    case PictureStyle::Fill: {
        // Scaled to cover the whole area with its aspect ratio kept, then centred: 100 x 50 into
        // 300 x 300 becomes 600 x 300 placed at x -150, cropping both sides.
        const QSize covered = own.scaled(area.size(), Qt::KeepAspectRatioByExpanding);
        const QRect placed(
            QPoint((area.width() - covered.width()) / 2, (area.height() - covered.height()) / 2), covered);
        painter.drawImage(placed, picture);
        break;
    }
    case PictureStyle::Stretch:
        painter.drawImage(area, picture);
        break;
    case PictureStyle::Tiled:
        // Tiles start at the target's top-left corner.
        painter.setBrushOrigin(0, 0);
        painter.fillRect(area, QBrush(picture));
        break;
    }
}

} // namespace

std::optional<GradientKind> gradientKindFromIndex(std::int64_t index)
{
    // An index outside 0..kGradientKindCount - 1 gives nullopt, and callers fall back to a default
    // kind.
    if (index < 0 || index >= kGradientKindCount)
        return std::nullopt;
    return static_cast<GradientKind>(index);
}

std::optional<PictureStyle> pictureStyleFromIndex(std::int64_t index)
{
    if (index < 0 || index >= kPictureStyleCount)
        return std::nullopt;
    return static_cast<PictureStyle>(index);
}

BackgroundLook backgroundLookFor(const BackgroundSettings &settings, const QImage &picture)
{
    BackgroundLook look;
    if (!picture.isNull()) {
        // With a picture the stored colours and gradient kind are not used: a uniform silver fill
        // lies under the picture wherever it does not cover, and an unknown style places the
        // picture centred.
        look.start = boardColor(kColorSilver);
        look.end = boardColor(kColorSilver);
        look.kind = GradientKind::HorizontalEnd;
        look.picture = picture;
        look.pictureStyle = pictureStyleFromIndex(settings.imageStyle).value_or(PictureStyle::Center);
        return look;
    }
    look.start = boardColor(settings.panelColor1);
    look.end = boardColor(settings.panelColor2);
    // An unknown colour style gives the left-to-right gradient.
    look.kind = gradientKindFromIndex(settings.colorStyle).value_or(GradientKind::HorizontalEnd);
    return look;
}

void paintBackground(QImage &target, const BackgroundLook &look)
{
    if (target.isNull())
        return;
    const auto format = target.format();
    // Other formats are painted through an RGB32 image copied with Source composition, so the
    // target's old pixels are replaced, not blended. renderBackground makes an RGB32 image, so
    // this branch does not come back here.
    if (format != QImage::Format_RGB32 && format != QImage::Format_ARGB32 &&
        format != QImage::Format_ARGB32_Premultiplied) {
        const QImage rendered = renderBackground(target.size(), look);
        QPainter painter(&target);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.drawImage(0, 0, rendered);
        return;
    }
    // The picture is drawn after the gradient so that it lies over it.
    paintGradient(target, look.start, look.end, look.kind);
    if (!look.picture.isNull())
        paintPicture(target, look.picture, look.pictureStyle);
}

QImage renderBackground(QSize size, const BackgroundLook &look)
{
    // An empty size, or an allocation that fails below, gives a null image.
    if (size.isEmpty())
        return {};
    QImage image(size, QImage::Format_RGB32);
    if (image.isNull())
        return {};
    paintBackground(image, look);
    return image;
}

} // namespace qlkb::paint
