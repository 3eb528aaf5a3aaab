/*
 * Blurs an image in place with three box-filter passes, each over every row and then every column,
 * which together come close to a Gaussian blur. blurImage converts the image to premultiplied
 * ARGB32 so the four channels can be averaged directly. It then hands each row, and each column
 * with a stride, to boxLine, which reuses one scratch buffer.
 */
#include "blur.h"

#include <algorithm>
#include <vector>

namespace qlkb::paint::detail {

namespace {

// One box pass over `count` pixels spaced `stride` apart, channel sums kept per pass.
void boxLine(QRgb *pixels, int count, int stride, int radius, std::vector<QRgb> &scratch)
{
    // The line is copied first because the averages are written back over the same pixels the
    // window still has to read.
    scratch.resize(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i)
        scratch[static_cast<std::size_t>(i)] = pixels[static_cast<std::ptrdiff_t>(i) * stride];
    const int window = 2 * radius + 1;
    int sa = 0, sr = 0, sg = 0, sb = 0;
    // Indices past either end are clamped, so edge pixels repeat: a 1-pixel line with radius 2
    // averages that pixel five times.
    auto at = [&](int i) { return scratch[static_cast<std::size_t>(std::clamp(i, 0, count - 1))]; };
    for (int i = -radius; i <= radius; ++i) {
        const QRgb c = at(i);
        sa += qAlpha(c), sr += qRed(c), sg += qGreen(c), sb += qBlue(c);
    }
    // Running sums: after pixel i is written, the sample leaving the window (i - radius) is taken
    // off and the one entering (i + radius + 1) is added, so each pixel costs the same whatever
    // the radius.
    for (int i = 0; i < count; ++i) {
        pixels[static_cast<std::ptrdiff_t>(i) * stride] =
            qRgba(sr / window, sg / window, sb / window, sa / window);
        const QRgb out = at(i - radius);
        const QRgb in = at(i + radius + 1);
        sa += qAlpha(in) - qAlpha(out);
        sr += qRed(in) - qRed(out);
        sg += qGreen(in) - qGreen(out);
        sb += qBlue(in) - qBlue(out);
    }
}

} // namespace

void blurImage(QImage &image, int radius)
{
    if (radius <= 0 || image.isNull())
        return;
    if (image.format() != QImage::Format_ARGB32_Premultiplied)
        image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const int w = image.width();
    const int h = image.height();
    // bytesPerLine can include padding, so the stride in pixels may be larger than the width.
    const int stride = static_cast<int>(image.bytesPerLine() / 4);
    auto *base = reinterpret_cast<QRgb *>(image.bits());
    // Each pass uses half the radius, with a floor of 1: radius 5 gives passRadius 2, a window of
    // 5 pixels.
    const int passRadius = std::max(1, radius / 2);
    std::vector<QRgb> scratch;
    for (int pass = 0; pass < 3; ++pass) {
        for (int y = 0; y < h; ++y)
            boxLine(base + static_cast<std::ptrdiff_t>(y) * stride, w, 1, passRadius, scratch);
        for (int x = 0; x < w; ++x)
            boxLine(base + x, h, stride, passRadius, scratch);
    }
}

} // namespace qlkb::paint::detail
