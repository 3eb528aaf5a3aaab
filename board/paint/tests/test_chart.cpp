/*
 * Checks the chart painter through paintChart and renderChart and, through the detail namespace,
 * the value scale and number texts they use. Most tests render a two-series chart and then judge
 * its pixels. They count paint outside the frame, the share of pale yellow value marks, rows with
 * long dark runs, whole mark regions, and colours expected near points, side faces or gradient
 * probes. The scale tests call detail::scaleFor directly and check its range, tick count, step
 * size, pixel rows and labels, including empty, NaN and very large input.
 */
#include "board_paint/chart.h"

#include "../src/chart_scale.h"
#include "test_support/test_fonts.h"

#include <QPainter>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>

using namespace qlkb::paint;

namespace {

// Builds a chart of two series from the given values with `labels` numbered labels; the series
// lengths need not match the label count, and the series colours stay unset.
ChartData twoSeries(QList<double> first, QList<double> second, int labels)
{
    ChartData data;
    data.title = QStringLiteral("产线订单&完成");
    for (int i = 0; i < labels; ++i)
        data.labels << QStringLiteral("产线%1").arg(i + 1);
    data.series = {{QStringLiteral("订单数量"), std::move(first), {}},
                   {QStringLiteral("完成数量"), std::move(second), {}}};
    return data;
}

// The look of the tests' charts: their text in the tests' font (at 43 pixels, the board's 32 points).
ChartLook chartLook()
{
    ChartLook look;
    look.titleFont = qlkb::test::testFont(43);
    return look;
}

// True if any fully opaque pixel lies within `tolerance` of `color` on every channel. Rows are
// read as QRgb words, so the image must use a 32-bit format; callers convert to ARGB32 first.
bool hasColorNear(const QImage &image, const QColor &color, int tolerance = 6)
{
    for (int y = 0; y < image.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x)
            if (std::abs(qRed(line[x]) - color.red()) <= tolerance &&
                std::abs(qGreen(line[x]) - color.green()) <= tolerance &&
                std::abs(qBlue(line[x]) - color.blue()) <= tolerance && qAlpha(line[x]) == 255)
                return true;
    }
    return false;
}

// Renders a 640 x 400 chart on flat white and converts it to ARGB32 so hasColorNear can read its
// rows.
QImage plain2D(ChartKind kind, const ChartData &data, bool view3D)
{
    ChartLook look = chartLook();
    look.view3D = view3D;
    look.gradientStart = look.gradientEnd = QColor(Qt::white);
    return renderChart({640, 400}, kind, data, look).convertToFormat(QImage::Format_ARGB32);
}

} // namespace

TEST(Chart, NothingIsDrawnOutsideTheFrameWhateverTheData)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    QList<double> many1, many2;
    for (int i = 0; i < 500; ++i) {
        // Spreads values pseudo-randomly over -200 to 799, making 500 crowded points of both
        // signs.
        many1 << (i * 7919 % 1000) - 200;
        many2 << i;
    }
    struct Case
    {
        const char *name;
        ChartData data;
    };
    const Case cases[] = {
        {"empty", ChartData{}},
        {"labels only", twoSeries({}, {}, 4)},
        {"zeros", twoSeries({0, 0, 0}, {0, 0, 0}, 3)},
        {"negative", twoSeries({-5, -1200, -3}, {-1, 0, -8}, 3)},
        {"huge", twoSeries({1e300, -1e300, 5}, {1e15, 2e15, 3}, 3)},
        {"not finite", twoSeries({inf, nan, -inf}, {1, nan, 2}, 3)},
        {"many", twoSeries(many1, many2, 500)},
        {"ragged", twoSeries({1, 2, 3, 4, 5}, {9}, 2)},
        {"one point", twoSeries({7}, {3}, 1)},
    };
    // The frame sits inside a larger transparent image, so any pixel painted outside it shows up
    // as non-zero alpha.
    const QRect frame(30, 20, 400, 300);
    for (const auto &c : cases) {
        for (ChartKind kind : {ChartKind::Bars, ChartKind::Lines}) {
            for (bool view3D : {true, false}) {
                QImage image(470, 350, QImage::Format_ARGB32);
                image.fill(Qt::transparent);
                QPainter painter(&image);
                ChartLook look = chartLook();
                look.view3D = view3D;
                paintChart(painter, frame, kind, c.data, look);
                painter.end();
                int outside = 0;
                for (int y = 0; y < image.height(); ++y)
                    for (int x = 0; x < image.width(); ++x)
                        if (!frame.contains(x, y) && qAlpha(image.pixel(x, y)) != 0)
                            ++outside;
                EXPECT_EQ(outside, 0) << c.name << " kind " << static_cast<int>(kind) << " 3D " << view3D;
                // Every case, kind and look must still paint the frame's middle.
                EXPECT_NE(qAlpha(image.pixel(frame.center())), 0) << c.name;
            }
        }
    }
}

TEST(Chart, CrowdedChartsShowSpreadMarksInsteadOfACarpet)
{
    // Share of the picture covered by the pale yellow of the value marks.
    auto markShare = [](const QImage &image) {
        qint64 n = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QRgb c = image.pixel(x, y);
                // A pixel counts as mark colour when red and green exceed 240 and blue is at least
                // 16 below red: pale yellow, not white.
                n += qRed(c) > 240 && qGreen(c) > 240 && qBlue(c) < qRed(c) - 15;
            }
        return double(n) / (qint64(image.width()) * image.height());
    };
    for (ChartKind kind : {ChartKind::Bars, ChartKind::Lines}) {
        QList<double> ordered, done;
        for (int i = 0; i < 300; ++i) {
            ordered << 500 + (i * 7919 % 1000);
            done << (i * 31 % 500);
        }
        // 300 points on a 640 x 400 chart: the marks must still show, yet cover less than 8% of
        // the picture.
        const double crowded = markShare(plain2D(kind, twoSeries(ordered, done, 300), true));
        EXPECT_GT(crowded, 0.0) << "some marks stay";
        // Marks sized for a wall screen, spread out: a small part of the chart, not a carpet.
        EXPECT_LT(crowded, 0.08) << "the marks cover the chart: " << crowded;
        // A few points keep a mark each.
        EXPECT_GT(markShare(plain2D(kind, twoSeries({1200, 860, 1530}, {1040, 860, 1210}, 3), true)), 0.002);
    }
}

// The chart shows no grid lines across its plot: only the axes, the walls' edges, the series and their
// marks. Rows across the middle of a line chart (two crossing diagonals) are scanned for a line.
TEST(Chart, NoGridLinesAcrossThePlot)
{
    const ChartData data = twoSeries({0, 100}, {100, 0}, 2);
    for (bool view3D : {false, true}) {
        for (bool walls : {false, true}) {
            ChartLook look = chartLook();
            look.view3D = view3D;
            look.walls = walls;
            look.gradientStart = look.gradientEnd = QColor(Qt::white);
            const QImage image =
                renderChart({800, 500}, ChartKind::Lines, data, look).convertToFormat(QImage::Format_ARGB32);
            // Rows are scanned across the middle of the plot, from a fifth to nineteen twentieths
            // of the width and from a quarter to four fifths of the height. A row counts as a line
            // when at least a quarter of that span is darker than grey 225; at 800 wide the span
            // is 160..759, 600 pixels, so 150 dark pixels.
            const int left = image.width() / 5, right = image.width() * 19 / 20;
            QList<int> lines;
            for (int y = image.height() / 4; y < image.height() * 4 / 5; ++y) {
                int inked = 0;
                for (int x = left; x < right; ++x)
                    inked += qGray(image.pixel(x, y)) < 225;
                if (inked >= (right - left) / 4)
                    lines << y;
            }
            // The back wall's top edge is the one line the walls draw across the plot.
            if (walls && !lines.isEmpty())
                lines.removeIf([top = lines.first()](int y) { return y <= top + 2; });
            EXPECT_TRUE(lines.isEmpty())
                << "a line across row " << lines.value(0) << " 3D " << view3D << " walls " << walls;
        }
    }
}

// The value marks whole (the pale yellow face of each box, not the holes of its digits) in `image`.
int wholeMarks(const QImage &image)
{
    // The same pale yellow test as markShare.
    const auto pale = [&image](int x, int y) {
        const QRgb c = image.pixel(x, y);
        return qRed(c) > 240 && qGreen(c) > 240 && qBlue(c) < qRed(c) - 15;
    };
    // One bit per pixel records pixels already assigned to a region; filling with 0 marks none.
    QImage seen(image.size(), QImage::Format_Mono);
    seen.fill(0);
    QList<int> heights;
    for (int y0 = 0; y0 < image.height(); ++y0) {
        for (int x0 = 0; x0 < image.width(); ++x0) {
            // Each pale pixel not yet seen starts a new region, flood-filled through its four
            // neighbours with a stack while the region's top and bottom rows are tracked.
            if (seen.pixelIndex(x0, y0) || !pale(x0, y0))
                continue;
            int top = y0, bottom = y0;
            QList<QPoint> todo{{x0, y0}};
            seen.setPixel(x0, y0, 1);
            while (!todo.isEmpty()) {
                const QPoint p = todo.takeLast();
                top = std::min(top, p.y());
                bottom = std::max(bottom, p.y());
                for (QPoint n : {p + QPoint(1, 0), p - QPoint(1, 0), p + QPoint(0, 1), p - QPoint(0, 1)}) {
                    if (image.rect().contains(n) && !seen.pixelIndex(n) && pale(n.x(), n.y())) {
                        seen.setPixel(n, 1);
                        todo << n;
                    }
                }
            }
            heights << bottom - top + 1;
        }
    }
    // Regions at least four fifths as tall as the tallest count as whole marks, which leaves out
    // the small pale holes inside digits: a tallest region of 30 pixels admits heights of 24 and
    // up.
    const int tallest = heights.isEmpty() ? 0 : *std::max_element(heights.begin(), heights.end());
    return static_cast<int>(
        std::count_if(heights.begin(), heights.end(), [tallest](int h) { return h * 5 >= tallest * 4; }));
}

// Marks that would cover each other are moved apart, not dropped: on a board chart of six lines, whose
// pairs of marks are wider than their bars, every bar keeps its value.
TEST(Chart, EveryBarOfABoardChartKeepsItsMark)
{
    // Six labels in two series make twelve marks, and every one must survive.
    const ChartData data = twoSeries({1200, 860, 1530, 640, 990, 410}, {1040, 860, 1210, 300, 720, 405}, 6);
    for (bool view3D : {true, false}) {
        ChartLook look = chartLook();
        look.view3D = view3D;
        // A dark flat background keeps the background itself from passing the pale test.
        look.gradientStart = look.gradientEnd = QColor(40, 60, 120);
        const QImage image = renderChart({1200, 740}, ChartKind::Bars, data, look);
        EXPECT_EQ(wholeMarks(image), 12) << "3D " << view3D;
    }
}

TEST(Chart, BarsColourEveryPointAndShowDepthOnlyIn3D)
{
    const ChartData data = twoSeries({30, 50, 40}, {20, 45, 10}, 3);
    const QImage flat = plain2D(ChartKind::Bars, data, false);
    const QImage deep = plain2D(ChartKind::Bars, data, true);
    for (int i = 0; i < 3; ++i) {
        // Bars take their colour from the point index, in both looks.
        EXPECT_TRUE(hasColorNear(flat, chartPointColor(i))) << i;
        EXPECT_TRUE(hasColorNear(deep, chartPointColor(i))) << i;
    }
    // The darker side face of a bar exists only with the 3D look.
    EXPECT_TRUE(hasColorNear(deep, chartPointColor(1).darker(135), 2));
    EXPECT_FALSE(hasColorNear(flat, chartPointColor(1).darker(135), 2));
}

TEST(Chart, LinesUseTheSeriesColours)
{
    ChartData data = twoSeries({10, 30, 20, 40}, {5, 25, 15, 35}, 4);
    data.series[0].color = QColor(200, 0, 0);
    data.series[1].color = QColor(0, 0, 200);
    const QImage image = plain2D(ChartKind::Lines, data, false);
    // Line colours come from each series' own colour.
    EXPECT_TRUE(hasColorNear(image, QColor(200, 0, 0), 2));
    EXPECT_TRUE(hasColorNear(image, QColor(0, 0, 200), 2));
}

TEST(Chart, BackImageReplacesTheGradient)
{
    const ChartData data = twoSeries({1, 2}, {2, 1}, 2);
    ChartLook look = chartLook();
    look.gradientStart = QColor(255, 0, 0);
    look.gradientEnd = QColor(0, 0, 255);
    look.direction = ChartGradientDirection::LeftRight;
    const QImage gradient = renderChart({300, 200}, ChartKind::Bars, data, look);
    // With the left-right gradient the left edge is near red and the right edge near blue.
    EXPECT_GT(qRed(gradient.pixel(0, 100)), 240);
    EXPECT_GT(qBlue(gradient.pixel(299, 100)), 240);

    QImage back(300, 200, QImage::Format_RGB32);
    back.fill(QColor(255, 0, 255));
    look.backImage = back;
    const QImage withBack = renderChart({300, 200}, ChartKind::Bars, data, look);
    // With a back image, its magenta fills the frame's edge pixels in place of the gradient; alpha
    // is masked off before the comparison.
    EXPECT_EQ(withBack.pixel(0, 100) & 0xFFFFFF, 0xFF00FFu);
    EXPECT_EQ(withBack.pixel(299, 199) & 0xFFFFFF, 0xFF00FFu);
}

TEST(Chart, EveryGradientDirectionRunsTheWayItsNameSays)
{
    // An empty chart without walls or 3D leaves the border of the frame to the gradient; probes sit
    // there. t is the share of the end colour: 0 start (red), 1 end (blue).
    const QSize size(400, 300);
    // Probes sit one pixel in from each border.
    const QPoint TL(1, 1), TR(398, 1), BL(1, 298), BR(398, 298), ML(1, 150), MR(398, 150), MT(200, 1),
        MB(200, 298);
    struct Probe
    {
        QPoint at;
        double t;
    };
    struct Case
    {
        ChartGradientDirection direction;
        std::vector<Probe> probes;
    };
    const Case cases[] = {
        {ChartGradientDirection::TopBottom, {{MT, 0}, {MB, 1}, {ML, 0.5}}},
        {ChartGradientDirection::BottomTop, {{MT, 1}, {MB, 0}, {MR, 0.5}}},
        {ChartGradientDirection::LeftRight, {{ML, 0}, {MR, 1}, {MT, 0.5}}},
        {ChartGradientDirection::RightLeft, {{ML, 1}, {MR, 0}, {MB, 0.5}}},
        {ChartGradientDirection::FromCenter, {{TL, 1}, {BR, 1}, {MT, 0.6}, {ML, 0.8}}},
        {ChartGradientDirection::FromTopLeft, {{TL, 0}, {BR, 1}, {TR, 0.8}, {BL, 0.6}}},
        {ChartGradientDirection::FromBottomLeft, {{BL, 0}, {TR, 1}, {BR, 0.8}, {TL, 0.6}}},
        {ChartGradientDirection::Radial, {{MT, 1}, {ML, 1}, {TL, 1}}},
        {ChartGradientDirection::DiagonalUp, {{BL, 0}, {TR, 1}, {TL, 0.36}, {BR, 0.64}}},
        {ChartGradientDirection::DiagonalDown, {{TL, 0}, {BR, 1}, {TR, 0.64}, {BL, 0.36}}},
    };
    ChartLook look = chartLook();
    look.view3D = false;
    look.walls = false;
    look.gradientStart = QColor(255, 0, 0);
    look.gradientEnd = QColor(0, 0, 255);
    for (const auto &c : cases) {
        look.direction = c.direction;
        const QImage image = renderChart(size, ChartKind::Bars, ChartData{}, look);
        for (const auto &probe : c.probes) {
            const QRgb px = image.pixel(probe.at);
            EXPECT_NEAR(qBlue(px) / 255.0, probe.t, 0.07)
                << int(c.direction) << " at " << probe.at.x() << "," << probe.at.y();
            // Red plus blue near 255 shows that each probed pixel mixes only the two colours, with
            // no other drawing on it.
            EXPECT_NEAR(qRed(px) + qBlue(px), 255, 4) << "a mix of the two colours only";
        }
    }
}

TEST(Chart, StoredDirectionIndexes)
{
    // Stored indexes 0 to 9 map to directions; 10 and -1 give none.
    EXPECT_EQ(chartGradientDirectionFromIndex(0), ChartGradientDirection::TopBottom);
    EXPECT_EQ(chartGradientDirectionFromIndex(7), ChartGradientDirection::Radial);
    EXPECT_EQ(chartGradientDirectionFromIndex(9), ChartGradientDirection::DiagonalDown);
    EXPECT_EQ(chartGradientDirectionFromIndex(10), std::nullopt);
    EXPECT_EQ(chartGradientDirectionFromIndex(-1), std::nullopt);
}

TEST(ChartScale, HoldsEveryValueAndZeroWithRoundSteps)
{
    struct Case
    {
        QList<double> values;
        double min, max;
    };
    // Each case gives the smallest range the scale must cover: zero and every finite value, 0..1
    // when there is nothing else, anything above kLargestDrawnValue counted as that value, and NaN
    // ignored.
    const Case cases[] = {
        {{}, 0, 1},
        {{0, 0}, 0, 1},
        {{1200, 860, 1530}, 0, 2000},
        {{-300, 40}, -300, 40},
        {{1.5e9, -7}, -7, 1.5e9},
        {{1e300}, 0, detail::kLargestDrawnValue},
        {{std::numeric_limits<double>::quiet_NaN(), 3}, 0, 3},
    };
    for (const auto &c : cases) {
        const auto scale = detail::scaleFor(c.values);
        EXPECT_LE(scale.min, c.min);
        EXPECT_GE(scale.max, c.max);
        EXPECT_TRUE(std::isfinite(scale.max) && std::isfinite(scale.min));
        const auto ticks = scale.ticks();
        EXPECT_GE(ticks.size(), 2);
        EXPECT_LE(ticks.size(), 12);
        // The step's leading digit must be 1, 2 or 5: a step of 500 gives 500 / 10^2 = 5.
        const double mantissa = scale.step / std::pow(10.0, std::floor(std::log10(scale.step)));
        EXPECT_TRUE(std::abs(mantissa - 1) < 1e-9 || std::abs(mantissa - 2) < 1e-9 ||
                    std::abs(mantissa - 5) < 1e-9)
            << scale.step;
    }
}

TEST(ChartScale, EveryTickAndValueHasItsOwnRowInsideThePlot)
{
    // 1e15 is the largest value drawn; the scale's top tick lies a step above it and must not be
    // drawn on the same row as the tick below.
    for (const QList<double> &values :
         {QList<double>{1e15}, QList<double>{1200, 860}, QList<double>{-300, 40}}) {
        const auto scale = detail::scaleFor(values);
        const double bottom = 500, height = 400;
        // Starting one row below the bottom lets the first tick sit on the bottom row itself.
        double previous = bottom + 1;
        for (double tick : scale.ticks()) {
            const double row = scale.pixelOf(tick, bottom, height);
            // Rows fall as ticks rise, each strictly above the one before, so no two ticks share a
            // row.
            EXPECT_LT(row, previous) << tick;
            previous = row;
        }
        // The top of the scale maps to the plot's top row; values beyond either end are clamped to
        // the top or the bottom, and NaN is drawn where zero is.
        EXPECT_DOUBLE_EQ(scale.pixelOf(scale.max, bottom, height), bottom - height);
        EXPECT_DOUBLE_EQ(scale.pixelOf(1e300, bottom, height), bottom - height);
        EXPECT_DOUBLE_EQ(scale.pixelOf(-1e300, bottom, height), bottom);
        EXPECT_DOUBLE_EQ(scale.pixelOf(std::numeric_limits<double>::quiet_NaN(), bottom, height),
                         scale.pixelOf(0, bottom, height));
    }
}

TEST(ChartScale, MarkAndTickTexts)
{
    EXPECT_EQ(detail::markText(1530), QStringLiteral("1530"));
    EXPECT_EQ(detail::markText(42.25), QStringLiteral("42.25"));
    // 0.1 + 0.2 is not exactly 0.3 in floating point, so the text must drop the stray tail digits.
    EXPECT_EQ(detail::markText(0.1 + 0.2), QStringLiteral("0.3"));
    EXPECT_EQ(detail::markText(-7), QStringLiteral("-7"));
    // Large values switch to exponent form, and NaN reads as 0.
    EXPECT_EQ(detail::markText(1.5e13), QStringLiteral("1.5e+13"));
    EXPECT_EQ(detail::markText(std::numeric_limits<double>::quiet_NaN()), QStringLiteral("0"));
    const auto small = detail::scaleFor({0.3});
    // For a single value of 0.3 the step is labelled 0.1.
    EXPECT_EQ(small.label(small.step), QStringLiteral("0.1"));
    EXPECT_EQ(detail::scaleFor({1530}).label(500), QStringLiteral("500"));
}
