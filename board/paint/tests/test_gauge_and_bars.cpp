/*
 * Paints a gauge and a progress bar onto white images and looks for pixels of exactly the fill
 * colour to tell where the fill went. `gauge` and `bar` build those images, and `hasFill` scans a
 * region for the fill colour. `gaugeText` is checked on its own for rounding, clamping and
 * non-finite input.
 */
#include "board_paint/gauge.h"
#include "board_paint/progress_bar.h"
#include "test_support/test_fonts.h"

#include <QPainter>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>

using namespace qlkb::paint;

namespace {

const QColor kFill(0, 200, 0);

// Alpha is masked off and the region bounds are inclusive. An exact match means antialiased blends
// of fill and background do not count.
bool hasFill(const QImage &image, const QRect &region)
{
    for (int y = region.top(); y <= region.bottom(); ++y)
        for (int x = region.left(); x <= region.right(); ++x)
            if ((image.pixel(x, y) & 0xFFFFFF) == (kFill.rgb() & 0xFFFFFF))
                return true;
    return false;
}

QImage gauge(double percent)
{
    QImage image(200, 200, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    GaugeLook look;
    look.digitsFont = qlkb::test::testFont(59); // the board's 44 points
    look.fill = kFill;
    // The track and inner colours differ from `kFill`, so only the filled arc can match.
    look.track = QColor(60, 60, 60);
    look.inner = QColor(240, 240, 240);
    paintGauge(p, image.rect(), percent, look);
    return image;
}

QImage bar(double value)
{
    QImage image(200, 30, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    paintProgressBar(p, image.rect(), value, kFill);
    return image;
}

} // namespace

TEST(Gauge, FillsClockwiseFromTheTopByThePercentage)
{
    // A 20-pixel strip around the centre column is left out, so the start of the arc at the top
    // centre counts as neither left nor right.
    const QRect leftHalf(0, 0, 90, 200), rightHalf(110, 0, 90, 200);
    EXPECT_FALSE(hasFill(gauge(0), QRect(0, 0, 200, 200)));
    // Filling to 50 percent covers only the right half, which shows the fill runs clockwise from
    // the top.
    EXPECT_TRUE(hasFill(gauge(50), rightHalf));
    EXPECT_FALSE(hasFill(gauge(50), leftHalf));
    EXPECT_TRUE(hasFill(gauge(100), leftHalf));
    EXPECT_TRUE(hasFill(gauge(250), leftHalf)); // clamped to the maximum
    // NaN draws no fill at all.
    EXPECT_FALSE(hasFill(gauge(std::numeric_limits<double>::quiet_NaN()), QRect(0, 0, 200, 200)));
}

TEST(Gauge, ShowsAWholeNumberWithPercent)
{
    // 72.5 rounds up to 73. Values are clamped to 0 through 100, and infinity gives "0%" rather
    // than "100%".
    const std::pair<double, const char *> cases[] = {
        {72.4, "72%"},
        {72.5, "73%"},
        {0, "0%"},
        {100, "100%"},
        {-5, "0%"},
        {150, "100%"},
        {std::numeric_limits<double>::infinity(), "0%"},
    };
    for (const auto &[value, text] : cases)
        EXPECT_EQ(gaugeText(value), QString::fromLatin1(text)) << value;
}

TEST(ProgressBar, BarLengthFollowsTheValueWithoutText)
{
    EXPECT_FALSE(hasFill(bar(0), QRect(0, 0, 200, 30)));
    // At 50 the bar fills up to about the middle: some fill falls in the left 90 pixels and none
    // past x = 110.
    EXPECT_TRUE(hasFill(bar(50), QRect(0, 0, 90, 30)));
    EXPECT_FALSE(hasFill(bar(50), QRect(110, 0, 90, 30)));
    // Columns 180 to 195 sit at the right end. Both 100 and 1000 reach them, so the value is
    // clamped.
    EXPECT_TRUE(hasFill(bar(100), QRect(180, 0, 16, 30)));
    EXPECT_TRUE(hasFill(bar(1000), QRect(180, 0, 16, 30)));
    EXPECT_FALSE(hasFill(bar(std::numeric_limits<double>::quiet_NaN()), QRect(0, 0, 200, 30)));
    // Tiny cells are left alone.
    QImage tiny(2, 2, QImage::Format_RGB32);
    tiny.fill(Qt::white);
    QPainter p(&tiny);
    paintProgressBar(p, tiny.rect(), 100, kFill);
    p.end();
    EXPECT_FALSE(hasFill(tiny, tiny.rect()));
}
