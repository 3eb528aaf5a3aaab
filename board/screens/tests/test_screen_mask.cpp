#include "board_screens/screen_mask.h"

#include <gtest/gtest.h>

#include <vector>

using namespace qlkb::board::screens;

namespace {

// Screens visited from screen 1 until the rotation is back on screen 1.
std::vector<int> cycle(const ScreenMask &mask)
{
    std::vector<int> seen{1};
    for (int screen = mask.next(1); screen != 1 && seen.size() < 10; screen = mask.next(screen))
        seen.push_back(screen);
    return seen;
}

struct MaskCase
{
    const char16_t *show;
    int last;
    std::vector<int> cycle;
};

} // namespace

TEST(ScreenMask, CycleAndLastScreen)
{
    const MaskCase cases[] = {
        {u"111111", 6, {1, 2, 3, 4, 5, 6}},
        {u"101001", 6, {1, 3, 6}},
        {u"100000", 1, {1}},
        {u"11", 2, {1, 2}}, // missing characters count as "0"
        {u"", 1, {1}},      // nothing enabled: the order grid still rotates
        {u"000000", 1, {1}},
        {u"011111", 6, {1, 2, 3, 4, 5, 6}}, // the order grid takes part whatever the first character
        {u"1x1y01", 6, {1, 3, 6}},          // only "1" enables
        {u"1111111111", 6, {1, 2, 3, 4, 5, 6}},
        {u"000010", 5, {1, 5}},
    };
    for (const MaskCase &c : cases) {
        const ScreenMask mask{QStringView(c.show)};
        SCOPED_TRACE(QString::fromUtf16(c.show).toStdString());
        EXPECT_EQ(mask.lastScreen(), c.last);
        EXPECT_EQ(cycle(mask), c.cycle);
    }
}

TEST(ScreenMask, OutOfRangeCurrentScreenRestartsAtOne)
{
    const ScreenMask mask(u"111111");
    EXPECT_EQ(mask.next(0), 1);
    EXPECT_EQ(mask.next(7), 1);
    EXPECT_EQ(mask.next(-3), 1);
    EXPECT_FALSE(mask.enabled(0));
    EXPECT_FALSE(mask.enabled(7));
}

TEST(ScreenMask, DefaultEnablesAllSix)
{
    EXPECT_EQ(ScreenMask().lastScreen(), 6);
}
