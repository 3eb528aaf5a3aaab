/*
 * Blurs an image in place with three rounds of a horizontal and then a vertical box filter, which
 * together approximate a Gaussian blur. Each pass keeps running sums of alpha, red, green and blue
 * over a window of 2r + 1 pixels, adding the pixel that enters and removing the one that leaves,
 * so its cost does not grow with the radius. Positions beyond an edge count as copies of the edge
 * pixel.
 */
#include "blur.h"

#include <algorithm>
#include <array>
#include <vector>

namespace qlkb::paint::detail {

namespace {

using Sums = std::array<int, 4>;

inline void add(Sums &s, QRgb c, int sign)
{
    s[0] += sign * qAlpha(c);
    s[1] += sign * qRed(c);
    s[2] += sign * qGreen(c);
    s[3] += sign * qBlue(c);
}

// Sum times the reciprocal of the window in 16-bit fixed point instead of four divisions per pixel.
inline QRgb average(const int *s, int reciprocal)
{
    // The reciprocal is 65536 / (2r + 1) truncated, and a product is at most about 255 * 65536,
    // within an int. With r 1 the reciprocal is 21845, and a window of three 255s gives 254.
    return qRgba((s[1] * reciprocal) >> 16, (s[2] * reciprocal) >> 16, (s[3] * reciprocal) >> 16,
                 (s[0] * reciprocal) >> 16);
}

void horizontalPass(QImage &image, int radius)
{
    const int w = image.width();
    const int reciprocal = (1 << 16) / (2 * radius + 1);
    std::vector<QRgb> source(static_cast<std::size_t>(w));
    for (int y = 0; y < image.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        // The row is copied first because it is overwritten while later outputs still need its
        // original pixels.
        std::copy(line, line + w, source.begin());
        Sums s{};
        for (int i = -radius; i <= radius; ++i)
            add(s, source[static_cast<std::size_t>(std::clamp(i, 0, w - 1))], 1);
        for (int x = 0; x < w; ++x) {
            line[x] = average(s.data(), reciprocal);
            // Moves the window from x-r..x+r to x+1-r..x+1+r, both indices clamped to the row.
            add(s, source[static_cast<std::size_t>(std::min(x + radius + 1, w - 1))], 1);
            add(s, source[static_cast<std::size_t>(std::max(x - radius, 0))], -1);
        }
    }
}

// Runs down the rows with one running sum per column, so memory is read row by row.
void verticalPass(QImage &image, int radius)
{
    const int w = image.width();
    const int h = image.height();
    const int reciprocal = (1 << 16) / (2 * radius + 1);
    // A full copy, since each output row is written while the rows around it are still read.
    const QImage source = image.copy();
    auto row = [&source, h](int y) {
        return reinterpret_cast<const QRgb *>(source.constScanLine(std::clamp(y, 0, h - 1)));
    };
    std::vector<int> sums(static_cast<std::size_t>(w) * 4, 0);
    auto addRow = [&](int y, int sign) {
        const QRgb *r = row(y);
        for (int x = 0; x < w; ++x) {
            int *s = &sums[static_cast<std::size_t>(x) * 4];
            s[0] += sign * qAlpha(r[x]);
            s[1] += sign * qRed(r[x]);
            s[2] += sign * qGreen(r[x]);
            s[3] += sign * qBlue(r[x]);
        }
    };
    for (int i = -radius; i <= radius; ++i)
        addRow(i, 1);
    for (int y = 0; y < h; ++y) {
        auto *out = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < w; ++x)
            out[x] = average(&sums[static_cast<std::size_t>(x) * 4], reciprocal);
        addRow(y + radius + 1, 1);
        addRow(y - radius, -1);
    }
}

} // namespace

void blurImage(QImage &image, int radius)
{
    if (radius <= 0 || image.isNull())
        return;
    // The passes treat every pixel as a QRgb word, so this 32-bit format is needed; premultiplied
    // values keep transparent pixels from adding colour.
    if (image.format() != QImage::Format_ARGB32_Premultiplied)
        image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // Each pass uses half the radius, at least 1: radius 5 gives windows of 5 pixels, three of
    // which spread a pixel over 13.
    const int passRadius = std::max(1, radius / 2);
    for (int pass = 0; pass < 3; ++pass) {
        horizontalPass(image, passRadius);
        verticalPass(image, passRadius);
    }
}

} // namespace qlkb::paint::detail
