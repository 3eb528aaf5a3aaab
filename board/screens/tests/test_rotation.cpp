#include "board_screens/rotation.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace qlkb::board::screens;

namespace {

// Runs `ticks` rotation steps with a fixed page count and records what each step put on view:
// "p<n>" a new order page, "=" the order screen unchanged (wrap), "s<n>" totals or chart screen n.
std::vector<std::string> run(Rotation &rotation, int pageCount, int ticks)
{
    std::vector<std::string> seen;
    for (int i = 0; i < ticks; ++i) {
        const int screen = rotation.currentScreen();
        if (screen == 1) {
            const int page = rotation.advancePage(pageCount);
            seen.push_back(page > 0 ? "p" + std::to_string(page) : "=");
        } else {
            seen.push_back("s" + std::to_string(screen));
            rotation.screenDone();
        }
    }
    return seen;
}

using Seen = std::vector<std::string>;

} // namespace

TEST(Rotation, FullCycleSeventeenOrdersEightPerPage)
{
    Rotation rotation;
    rotation.restart(3); // the settings load shows page 1
    EXPECT_EQ(rotation.currentPage(), 1);
    EXPECT_EQ(run(rotation, 3, 10), (Seen{"p2", "p3", "=", "s2", "s3", "s4", "s5", "s6", "p1", "p2"}));
}

TEST(Rotation, MaskSkipsScreens)
{
    Rotation rotation;
    rotation.setMask(ScreenMask(u"101001"));
    rotation.restart(1);
    EXPECT_EQ(run(rotation, 1, 8), (Seen{"=", "s3", "s6", "p1", "=", "s3", "s6", "p1"}));
}

TEST(Rotation, NoOrdersWrapsAtOnce)
{
    Rotation rotation;
    rotation.restart(0);
    EXPECT_EQ(run(rotation, 0, 4), (Seen{"=", "s2", "s3", "s4"}));
    rotation.setMask(ScreenMask(u"000000"));
    rotation.restart(0);
    EXPECT_EQ(run(rotation, 0, 3), (Seen{"=", "=", "="}));
}

TEST(Rotation, PageCountFollowsTheData)
{
    Rotation rotation;
    rotation.restart(2);
    EXPECT_EQ(rotation.advancePage(5), 2);
    EXPECT_EQ(rotation.pageCount(), 5);
    // Orders deleted while page 2 is up: the next step wraps instead of asking for a page past the end.
    EXPECT_EQ(rotation.advancePage(1), 0);
    EXPECT_EQ(rotation.currentScreen(), 2);
}

TEST(Rotation, FailedPageIsRetried)
{
    Rotation rotation;
    rotation.restart(4);
    EXPECT_EQ(rotation.advancePage(4), 2);
    rotation.pageFailed();
    EXPECT_EQ(rotation.advancePage(4), 2);
    EXPECT_EQ(rotation.advancePage(4), 3);
}

TEST(Rotation, FailedRestartStartsWithPageOne)
{
    Rotation rotation;
    rotation.restart(0);
    rotation.restartFailed();
    EXPECT_EQ(rotation.advancePage(3), 1);
}

TEST(Rotation, RefreshPage)
{
    Rotation rotation;
    rotation.restart(5);
    rotation.advancePage(5);
    rotation.advancePage(5);
    EXPECT_EQ(rotation.refreshPage(5), 3);
    EXPECT_EQ(rotation.refreshPage(2), 1); // page 3 no longer exists
    EXPECT_EQ(rotation.refreshPage(0), 1);
}
