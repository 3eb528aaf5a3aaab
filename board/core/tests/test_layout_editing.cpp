/*
 * Checks the layout editor's logic on a 1920 by 1080 board. stepElement turns one key into a new
 * box for an element, and keepOnBoard pulls a dropped position back so part of the element stays
 * visible. LayoutEditState tracks which element is selected and which is being dragged. An empty
 * optional from stepElement or dragTo means the key or move does nothing.
 */
#include "board_core/layout_editing.h"

#include <gtest/gtest.h>

using namespace qlkb::board;

namespace {

const QSize board(1920, 1080);

// Moves go 2 pixels and font steps 4 points. Left stops at 6 and up at 10. Right and down stop
// where the far edge meets the board's, as 1920 - 300 = 1620 and 1080 - 100 = 980, which turns
// negative for an element larger than the board, as 1920 - 2000 = -80. Fonts stay between 16 and
// 400, but one already above 400 is not pulled down by Larger and still shrinks by 4.
TEST(LayoutEditing, KeysMoveAndSizeWithinTheirFloorsAndCeilings)
{
    const struct
    {
        const char *what;
        LayoutElement element;
        LayoutKey key;
        ElementBox before;
        ElementBox after;
    } cases[] = {
        {"left by 2",
         LayoutElement::Title1,
         LayoutKey::Left,
         {{100, 50, 300, 60}, 48},
         {{98, 50, 300, 60}, 48}},
        {"left stops at 6",
         LayoutElement::Title1,
         LayoutKey::Left,
         {{7, 50, 300, 60}, 48},
         {{6, 50, 300, 60}, 48}},
        {"left below 6 goes to 6",
         LayoutElement::Logo,
         LayoutKey::Left,
         {{0, 50, 100, 100}, 0},
         {{6, 50, 100, 100}, 0}},
        {"right by 2",
         LayoutElement::Marquee,
         LayoutKey::Right,
         {{100, 50, 300, 60}, 48},
         {{102, 50, 300, 60}, 48}},
        {"right stops at the edge",
         LayoutElement::Title2,
         LayoutKey::Right,
         {{1619, 50, 300, 60}, 48},
         {{1620, 50, 300, 60}, 48}},
        {"wider than the board: right edge on the board's",
         LayoutElement::Title3,
         LayoutKey::Right,
         {{10, 50, 2000, 60}, 48},
         {{-80, 50, 2000, 60}, 48}},
        {"up by 2", LayoutElement::Clock, LayoutKey::Up, {{100, 50, 300, 60}, 48}, {{100, 48, 300, 60}, 48}},
        {"up below 10 goes to 10",
         LayoutElement::PageInfo,
         LayoutKey::Up,
         {{100, 3, 300, 60}, 48},
         {{100, 10, 300, 60}, 48}},
        {"down stops at the bottom",
         LayoutElement::Logo,
         LayoutKey::Down,
         {{100, 979, 100, 100}, 0},
         {{100, 980, 100, 100}, 0}},
        {"taller than the board",
         LayoutElement::Title1,
         LayoutKey::Down,
         {{100, 10, 300, 1200}, 48},
         {{100, -120, 300, 1200}, 48}},
        {"smaller by 4",
         LayoutElement::Title1,
         LayoutKey::Smaller,
         {{100, 50, 300, 60}, 48},
         {{100, 50, 300, 60}, 44}},
        {"smaller stops at 16",
         LayoutElement::Marquee,
         LayoutKey::Smaller,
         {{100, 50, 300, 60}, 18},
         {{100, 50, 300, 60}, 16}},
        {"below 16 goes to 16",
         LayoutElement::PageInfo,
         LayoutKey::Smaller,
         {{100, 50, 300, 60}, 9},
         {{100, 50, 300, 60}, 16}},
        {"larger by 4",
         LayoutElement::Clock,
         LayoutKey::Larger,
         {{100, 50, 300, 60}, 48},
         {{100, 50, 300, 60}, 52}},
        {"larger stops at 400",
         LayoutElement::Title2,
         LayoutKey::Larger,
         {{100, 50, 300, 60}, 398},
         {{100, 50, 300, 60}, 400}},
        {"a font above 400 keeps its size",
         LayoutElement::Title2,
         LayoutKey::Larger,
         {{100, 50, 300, 60}, 700},
         {{100, 50, 300, 60}, 700}},
        {"a font above 400 still shrinks",
         LayoutElement::Title2,
         LayoutKey::Smaller,
         {{100, 50, 300, 60}, 700},
         {{100, 50, 300, 60}, 696}},
    };
    for (const auto &c : cases) {
        const std::optional<ElementBox> after = stepElement(c.element, c.key, c.before, board);
        ASSERT_TRUE(after) << c.what;
        EXPECT_EQ(after->geometry, c.after.geometry) << c.what;
        EXPECT_EQ(after->fontSize, c.after.fontSize) << c.what;
    }
}

// The logo carries no font, so size keys do nothing to it, and with no element selected no key
// does anything.
TEST(LayoutEditing, KeysThatMeanNothing)
{
    const ElementBox box{{100, 50, 100, 100}, 48};
    EXPECT_FALSE(stepElement(LayoutElement::Logo, LayoutKey::Smaller, box, board));
    EXPECT_FALSE(stepElement(LayoutElement::Logo, LayoutKey::Larger, box, board));
    for (LayoutKey key : {LayoutKey::Left, LayoutKey::Right, LayoutKey::Up, LayoutKey::Down,
                          LayoutKey::Smaller, LayoutKey::Larger})
        EXPECT_FALSE(stepElement(LayoutElement::None, key, box, board));
}

// From 16 in steps of 4, the 400 ceiling of the first test is reached after 96 steps; the
// remaining steps check that it holds at kStepMaxFontSize.
TEST(LayoutEditing, RepeatedLargerEndsAtTheCeiling)
{
    ElementBox box{{0, 0, 10, 10}, 16};
    for (int i = 0; i < 200; ++i)
        box = *stepElement(LayoutElement::Title1, LayoutKey::Larger, box, board);
    EXPECT_EQ(box.fontSize, kStepMaxFontSize);
}

// A position left of or above the board goes to 0. At the right and bottom at least 20 pixels
// stay, as 1920 - 20 = 1900, or the whole element when it is smaller, as 1920 - 12 = 1908 and 1080
// - 8 = 1072. An element 2500 wide has a surplus of 580, so x may go down to -580 but no further.
TEST(LayoutEditing, ElementsStayOnTheBoard)
{
    const struct
    {
        const char *what;
        QPoint at;
        QSize size;
        QPoint kept;
    } cases[] = {
        {"inside stays", {500, 400}, {300, 60}, {500, 400}},
        {"off the left and top: to 0", {-250, -40}, {300, 60}, {0, 0}},
        {"far right: 20 pixels stay", {5000, 400}, {300, 60}, {1900, 400}},
        {"far down: 20 pixels stay", {500, 3000}, {300, 60}, {500, 1060}},
        {"small element: all of it stays", {5000, 3000}, {12, 8}, {1908, 1072}},
        {"wider than the board goes left by its surplus at most", {-1000, 10}, {2500, 60}, {-580, 10}},
        {"wider than the board within its surplus stays", {-300, 10}, {2500, 60}, {-300, 10}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(keepOnBoard(c.at, c.size, board), c.kept) << c.what;
}

// The element follows the cursor's travel since the press. From (1000, 500) to (1010, 480) is
// (+10, -20), taking (200, 300) to (210, 280). A travel of (-6000, 0) gives x = -5800, which is
// brought back to 0.
TEST(LayoutEditing, DragFollowsTheWholeCursorTravelOfThePressedElement)
{
    LayoutEditState state;
    state.select(LayoutElement::Title2);
    state.press(LayoutElement::Logo, {1000, 500}, {200, 300});
    EXPECT_EQ(state.dragTo(LayoutElement::Logo, {1010, 480}, {100, 100}, board), QPoint(210, 280));
    EXPECT_EQ(state.dragTo(LayoutElement::Logo, {900, 700}, {100, 100}, board), QPoint(100, 500));
    // Travel beyond the board: the element stops where it still shows.
    EXPECT_EQ(state.dragTo(LayoutElement::Logo, {-5000, 500}, {100, 100}, board), QPoint(0, 300));
    // Another element under a moving cursor is not dragged.
    EXPECT_FALSE(state.dragTo(LayoutElement::Title1, {1010, 480}, {100, 100}, board));
    // After release no element is pressed, so further moves drag nothing.
    state.release();
    EXPECT_FALSE(state.dragTo(LayoutElement::Logo, {1010, 480}, {100, 100}, board));
    EXPECT_EQ(state.selected(), LayoutElement::Title2); // a drag alone does not select
    state.clear();
    EXPECT_EQ(state.selected(), LayoutElement::None);
}

TEST(LayoutEditing, TextElementsCarryAFont)
{
    for (LayoutElement e : {LayoutElement::Title1, LayoutElement::Title2, LayoutElement::Title3,
                            LayoutElement::Clock, LayoutElement::PageInfo, LayoutElement::Marquee})
        EXPECT_TRUE(hasFont(e));
    EXPECT_FALSE(hasFont(LayoutElement::Logo));
    EXPECT_FALSE(hasFont(LayoutElement::None));
}

} // namespace
