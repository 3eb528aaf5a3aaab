/*
 * Checks the panel geometry: angle normalisation, half-even rounding, and the nested outer, bevel,
 * border and inner edge polygons built from a `PanelShape`. The shapes tested are rectangles,
 * rounded rectangles and ellipses. The angles behave as tenths of a degree: a 100x50 panel at 450
 * needs a 106x106 window. `buildPanelOutline` turns the edges into the window's integer points,
 * and `panelRegion` fills the outer edge. `panelSizeForWindow` decides when a window size must be
 * fed back as a new panel size.
 */
#include "board_paint/panel_outline.h"

#include <gtest/gtest.h>

using namespace qlkb::paint;

namespace {

// Both bevels are off, so only the border band can move the edges inwards.
PanelShape plainRect(int w, int h, int angle = 0)
{
    PanelShape s;
    s.width = w;
    s.height = h;
    s.angle = angle;
    s.bevelOuter = PanelBevel::None;
    s.bevelInner = PanelBevel::None;
    return s;
}

// Floating-point edges from `unturnedPanelEdges` are compared within 1e-9 of the expected points.
void expectNear(const QList<QPointF> &actual, const QList<QPointF> &expected, const char *what)
{
    ASSERT_EQ(actual.size(), expected.size()) << what;
    for (qsizetype i = 0; i < actual.size(); ++i) {
        EXPECT_NEAR(actual[i].x(), expected[i].x(), 1e-9) << what << " point " << i;
        EXPECT_NEAR(actual[i].y(), expected[i].y(), 1e-9) << what << " point " << i;
    }
}

} // namespace

TEST(PanelAngle, IsKeptWithinMinus1799To1800)
{
    // The range is -1799 to 1800: 1800 stays, -1800 becomes 1800 and 1801 becomes -1799. As a
    // worked case, 2147483647 mod 3600 is 847, because 3600 × 596523 = 2147482800.
    const std::pair<int, int> cases[] = {{0, 0},       {3600, 0},      {1800, 1800},     {-1800, 1800},
                                         {5400, 1800}, {-1799, -1799}, {1801, -1799},    {1900, -1700},
                                         {-3600, 0},   {-5399, -1799}, {2147483647, 847}};
    for (const auto &[in, out] : cases)
        EXPECT_EQ(normalizedPanelAngle(in), out) << in;
}

TEST(PanelRounding, HalvesGoToTheEvenNeighbour)
{
    // Exact halves go to the even neighbour (2.5 to 2, 1.5 to 2), while values off the half go to
    // the nearest integer.
    const std::pair<long double, int> cases[] = {{0.5L, 0},   {1.5L, 2},    {2.5L, 2},    {-0.5L, 0},
                                                 {-1.5L, -2}, {2.4999L, 2}, {2.5001L, 3}, {-2.6L, -3}};
    for (const auto &[in, out] : cases)
        EXPECT_EQ(roundHalfEven(in), out) << static_cast<double>(in);
}

TEST(PanelOutline, BoardPanelIsTheWholeWindowOnEveryEdge)
{
    // `bevelWidth` is 1, but with both bevels off no band takes room, so every edge lies on the
    // window corners.
    PanelShape s = plainRect(1240, 424);
    s.bevelWidth = 1;
    const auto o = buildPanelOutline(s);
    ASSERT_TRUE(o);
    EXPECT_EQ(o->window, QSize(1240, 424));
    const QList<QPoint> corners{{0, 0}, {1240, 0}, {1240, 424}, {0, 424}};
    EXPECT_EQ(o->edges.outer, corners);
    EXPECT_EQ(o->edges.bevel, corners);
    EXPECT_EQ(o->edges.border, corners);
    EXPECT_EQ(o->edges.inner, corners);
    EXPECT_EQ(panelRegion(*o), QRegion(0, 0, 1240, 424));
}

TEST(PanelOutline, TurnedRectangles)
{
    struct Case
    {
        int angle;
        QSize window;
        QList<QPoint> outer;
    };
    // Worked case at 450: 100·cos45 ≈ 70.71 and 50·sin45 ≈ 35.36 sum to 106.07, giving a 106
    // window. The points are rounded to 71 and 35. At 1800 the same corners are listed starting
    // from the bottom right.
    const Case cases[] = {
        {450, {106, 106}, {{0, 71}, {71, 0}, {106, 35}, {35, 106}}},
        {900, {50, 100}, {{0, 100}, {0, 0}, {50, 0}, {50, 100}}},
        {-900, {50, 100}, {{50, 0}, {50, 100}, {0, 100}, {0, 0}}},
        {1800, {100, 50}, {{100, 50}, {0, 50}, {0, 0}, {100, 0}}},
    };
    for (const auto &c : cases) {
        const auto o = buildPanelOutline(plainRect(100, 50, c.angle));
        ASSERT_TRUE(o);
        EXPECT_EQ(o->window, c.window) << c.angle;
        EXPECT_EQ(o->edges.outer, c.outer) << c.angle;
        // `turnedPanelSize` must agree with the window the outline builds.
        EXPECT_EQ(turnedPanelSize(100, 50, c.angle), c.window) << c.angle;
    }
}

TEST(PanelResize, WindowSizeIsThePanelOnlyAtTheAxisAngles)
{
    struct Case
    {
        QSize window;
        int angle;
        PanelResize expected;
    };
    // At the axis angles the window is the panel size (swapped at ±900) and a rebuild is always
    // requested. At other angles a rebuild happens only when the window differs from the turned
    // size, and the stored size comes back unchanged.
    const Case cases[] = {
        {{300, 80}, 0, {300, 80, true}},     {{300, 80}, 1800, {300, 80, true}},
        {{300, 80}, 900, {80, 300, true}},   {{300, 80}, -900, {80, 300, true}},
        {{106, 106}, 450, {100, 50, false}}, // the turned panel's own window: nothing to do
        {{300, 80}, 450, {100, 50, true}},   // anything else: the window is given its size back
        {{106, 107}, 450, {100, 50, true}},
    };
    for (const auto &c : cases) {
        const PanelResize r = panelSizeForWindow(c.window, 100, 50, c.angle);
        EXPECT_EQ(r.width, c.expected.width) << c.angle;
        EXPECT_EQ(r.height, c.expected.height) << c.angle;
        EXPECT_EQ(r.rebuild, c.expected.rebuild)
            << c.angle << " " << c.window.width() << "x" << c.window.height();
    }
    // The outline's window and the resize check agree at every angle, so a built panel never rebuilds.
    for (int angle = -1799; angle <= 1800; angle += 37) {
        const auto o = buildPanelOutline(plainRect(173, 61, angle));
        ASSERT_TRUE(o);
        if (angle % 900 != 0) {
            EXPECT_FALSE(panelSizeForWindow(o->window, 173, 61, angle).rebuild) << angle;
        }
    }
}

TEST(PanelOutline, RectangleBandsMoveInwardsByTheirWidths)
{
    // Worked insets: the outer bevel takes 2 (edge at 2), the border 3 more (at 5) and the inner
    // bevel 1 more (at 6).
    PanelShape s = plainRect(40, 30);
    s.bevelOuter = PanelBevel::Raised;
    s.bevelWidth = 2;
    s.borderWidth = 3;
    s.bevelInner = PanelBevel::Lowered;
    s.bevelWidthInner = 1;
    auto e = unturnedPanelEdges(s);
    ASSERT_TRUE(e);
    expectNear(e->bevel, {{2, 2}, {38, 2}, {38, 28}, {2, 28}}, "bevel");
    expectNear(e->border, {{5, 5}, {35, 5}, {35, 25}, {5, 25}}, "border");
    expectNear(e->inner, {{6, 6}, {34, 6}, {34, 24}, {6, 24}}, "inner");

    // A bevel that is off takes no room, but the border band always does.
    s.bevelOuter = PanelBevel::None;
    s.bevelInner = PanelBevel::None;
    // `bevelWidth` is still 2 here, yet the bevel edge stays on the outer edge.
    e = unturnedPanelEdges(s);
    ASSERT_TRUE(e);
    expectNear(e->bevel, e->outer, "bevel off");
    expectNear(e->border, {{3, 3}, {37, 3}, {37, 27}, {3, 27}}, "border without bevels");
    expectNear(e->inner, e->border, "inner off");
}

TEST(PanelOutline, RoundedRectangleWithTheSmallestCorner)
{
    PanelShape s = plainRect(20, 10);
    s.kind = PanelKind::RoundRect;
    s.bevelWidth = 1;
    const auto o = buildPanelOutline(s);
    ASSERT_TRUE(o);
    // The smallest corner cuts each corner by one pixel, which gives 8 points.
    const QList<QPoint> outer{{1, 0}, {19, 0}, {20, 1}, {20, 9}, {19, 10}, {1, 10}, {0, 9}, {0, 1}};
    EXPECT_EQ(o->edges.outer, outer);
    EXPECT_EQ(o->edges.inner.size(), 8);
}

TEST(PanelOutline, RoundedRectangleEdgesShareCornerCentresWithTheirOwnRadius)
{
    PanelShape s = plainRect(30, 20);
    s.kind = PanelKind::RoundRect;
    s.bevelWidth = 2;
    s.borderWidth = 2;
    const auto e = unturnedPanelEdges(s);
    ASSERT_TRUE(e);
    // R = 4, n = 2, N = 16; outer and bevel radius 4 (the outer bevel is off), border and inner 2.
    ASSERT_EQ(e->outer.size(), 16);
    // `h` is sin 60°. Corner points step by 30 degrees, so the offsets are r·0.5 and r·h from each
    // corner centre.
    const qreal h = std::sqrt(3.0) / 2;
    const QList<QPointF> outerTopRight{
        {4, 0}, {26, 0}, {26 + 4 * 0.5, 4 - 4 * h}, {26 + 4 * h, 4 - 4 * 0.5}, {30, 4}};
    expectNear(e->outer.mid(0, 5), outerTopRight, "outer top right");
    expectNear(e->bevel, e->outer, "bevel");
    // The border uses radius 2 around the same centres (4,4), (26,4), (26,16) and (4,16) as the
    // outer edge.
    const QList<QPointF> border{{4, 2},   {26, 2},  {27, 4 - 2 * h},  {26 + 2 * h, 3},
                                {28, 4},  {28, 16}, {26 + 2 * h, 17}, {27, 16 + 2 * h},
                                {26, 18}, {4, 18},  {3, 16 + 2 * h},  {4 - 2 * h, 17},
                                {2, 16},  {2, 4},   {4 - 2 * h, 3},   {3, 4 - 2 * h}};
    expectNear(e->border, border, "border");
    expectNear(e->inner, e->border, "inner");
}

TEST(PanelOutline, RoundedRectangleWithBothBevelsHasASquareFace)
{
    PanelShape s = plainRect(30, 20);
    s.kind = PanelKind::RoundRect;
    s.bevelOuter = PanelBevel::Raised;
    s.bevelInner = PanelBevel::Lowered;
    s.bevelWidth = 2;
    s.borderWidth = 1;
    s.bevelWidthInner = 1;
    const auto e = unturnedPanelEdges(s);
    ASSERT_TRUE(e);
    ASSERT_EQ(e->inner.size(), 16);
    for (int i = 0; i < 16; ++i) {
        const QPointF p = e->inner[i];
        // Every inner point lies on one of the four corner centres, so the inner face is a plain
        // rectangle with each corner repeated.
        EXPECT_TRUE((p.x() == 4 || p.x() == 26) && (p.y() == 4 || p.y() == 16)) << i;
    }
}

TEST(PanelOutline, EllipsePointCountAndShrink)
{
    PanelShape s = plainRect(10, 6);
    s.kind = PanelKind::Ellipse;
    s.bevelOuter = PanelBevel::Raised;
    s.bevelWidth = 2;
    s.borderWidth = 2;
    const auto e = unturnedPanelEdges(s);
    ASSERT_TRUE(e);
    ASSERT_EQ(e->outer.size(), 8);
    // Top, right, bottom and left points: clockwise from the top centre.
    expectNear({e->outer[0], e->outer[2], e->outer[4], e->outer[6]}, {{5, 0}, {10, 3}, {5, 6}, {0, 3}},
               "outer");
    // The shrink comes off the width and height: half of it on each side.
    expectNear({e->bevel[0], e->bevel[2]}, {{5, 1}, {9, 3}}, "bevel");
    // The total shrink of 4 leaves a half-width of 3, so the right point is at 5 + 3 = 8 and the
    // top at 0 + 2 = 2.
    expectNear({e->border[0], e->border[2]}, {{5, 2}, {8, 3}}, "border");
    expectNear(e->inner, e->border, "inner");

    s.width = 1240;
    s.height = 424;
    // The point count grows with the ellipse size, yet a 1x1 ellipse still yields 8 points.
    EXPECT_EQ(unturnedPanelEdges(s)->outer.size(), 832);
    s.width = 1;
    s.height = 1;
    EXPECT_EQ(unturnedPanelEdges(s)->inner.size(), 8);
}

TEST(PanelOutline, NoOutlineWithoutArea)
{
    // A zero or negative width or height yields no outline for any kind.
    for (const QSize size : {QSize(0, 50), QSize(50, 0), QSize(-5, 50), QSize(50, -1)}) {
        for (const PanelKind kind : {PanelKind::Rect, PanelKind::RoundRect, PanelKind::Ellipse}) {
            PanelShape s = plainRect(size.width(), size.height());
            s.kind = kind;
            EXPECT_FALSE(buildPanelOutline(s)) << size.width() << "x" << size.height();
        }
    }
}

TEST(PanelOutline, RegionIsEvenOddInsideTheOuterEdge)
{
    PanelShape s = plainRect(100, 50, 450);
    const auto o = buildPanelOutline(s);
    ASSERT_TRUE(o);
    const QRegion region = panelRegion(*o);
    // The window is 106x106 at 45 degrees. The centre is inside the turned panel, while points
    // near two opposite window corners are outside it.
    EXPECT_TRUE(region.contains(QPoint(53, 53)));
    EXPECT_FALSE(region.contains(QPoint(2, 2)));
    EXPECT_FALSE(region.contains(QPoint(103, 103)));
}
