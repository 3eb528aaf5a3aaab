#include "board_screens/board_geometry.h"

#include <gtest/gtest.h>

using namespace qlkb::board::screens;

TEST(BoardGeometry, ClampLabelPos)
{
    const QSize screen(1920, 1080);
    const QRect grid(80, 200, 1200, 800); // vertical span 200..1000
    struct Case
    {
        QPoint in, out;
    } cases[] = {
        {{100, 300}, {100, 10}},  // inside the grid's span
        {{100, 200}, {100, 200}}, // on the grid's top: not strictly inside
        {{100, 1000}, {100, 1000}},   {{-5, 50}, {310, 50}},  {{1921, 50}, {310, 50}},
        {{1920, 1080}, {1920, 1080}}, {{100, -1}, {100, 10}}, {{100, 5000}, {100, 10}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(clampLabelPos(c.in, screen, grid), c.out) << c.in.x() << "," << c.in.y();
}

TEST(BoardGeometry, TotalsPanelLayout)
{
    // A wide panel: the gauge is seven tenths of the height, centred in the left two fifths.
    EXPECT_EQ(totalsPanelLayout(QSize(1600, 800), TotalsPanelSettings{}).gauge, QRect(40, 120, 560, 560));
    // The default 1200 x 800 panel: 560 would stick out of the 480 wide left part; the gauge fits it.
    const TotalsPanelLayout layout = totalsPanelLayout(QSize(1200, 800), TotalsPanelSettings{});
    EXPECT_EQ(layout.gauge, QRect(0, 160, 480, 480));
    // Right three fifths: (720 - 100 - 250) div 2 + 480 = 665.
    EXPECT_EQ(layout.orderedIcon, QRect(665, 100, 100, 100));
    EXPECT_EQ(layout.doneIcon, QRect(665, 300, 100, 100));
    // (100 - 129) div 2 truncates toward zero: -14.
    EXPECT_EQ(layout.orderedNumber, QRect(765, 86, 250, 129));
    EXPECT_EQ(layout.doneNumber, QRect(765, 286, 250, 129));
}

TEST(BoardGeometry, TotalsPanelLayoutSurvivesNonsense)
{
    TotalsPanelSettings s;
    s.iconWidth = -50;
    s.numberHeight = INT32_MAX;
    const TotalsPanelLayout layout = totalsPanelLayout(QSize(INT32_MAX, -10), s);
    EXPECT_GE(layout.gauge.width(), 0);
    EXPECT_EQ(layout.orderedIcon.width(), 0);
}

TEST(BoardGeometry, ClampSettings)
{
    EXPECT_EQ(clampRefreshSeconds(0), 1);
    EXPECT_EQ(clampRefreshSeconds(-7), 1);
    EXPECT_EQ(clampRefreshSeconds(5), 5);
    EXPECT_EQ(clampRefreshSeconds(INT32_MAX), 86400);
    EXPECT_EQ(clampGridRect(QRect(80, 200, -100, 0)), QRect(80, 200, kMinGridSide, kMinGridSide));
    EXPECT_EQ(clampGridRect(QRect(80, 200, 1200, 800)), QRect(80, 200, 1200, 800));
}
