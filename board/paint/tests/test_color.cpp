/*
 * Checks that `boardColor` decodes a stored 32-bit value into an opaque `QColor` and that
 * `boardColorValue` encodes it back. Plain values keep red in the low byte, green in the next and
 * blue in the third. A high byte of 0x80 or 0xFF marks a system colour reference, and it resolves
 * only when the bits between that byte and the index are zero. References that cannot be resolved
 * come back black.
 */
#include "board_paint/color.h"

#include <gtest/gtest.h>

using qlkb::paint::boardColor;
using qlkb::paint::boardColorValue;

TEST(BoardColor, StoredValuesHaveRedInTheLowByte)
{
    struct Case
    {
        std::int64_t stored;
        int r, g, b;
    };
    // Worked example: 15780518 is 0xF0CAA6, so the low byte 0xA6 gives red 166, 0xCA gives green
    // 202 and 0xF0 gives blue 240. In 0x7FFFFFFF the high byte 0x7F is not a reference marker, so
    // only the lower three bytes count.
    const Case cases[] = {
        {15780518, 166, 202, 240}, // the sky-blue background default
        {255, 255, 0, 0},
        {0xFF0000, 0, 0, 255},
        {0x8000, 0, 128, 0},
        {0, 0, 0, 0},
        {0x7FFFFFFF, 255, 255, 255}, // the unused high byte is ignored
    };
    for (const auto &c : cases) {
        const QColor color = boardColor(c.stored);
        EXPECT_EQ(color, QColor(c.r, c.g, c.b)) << c.stored;
        EXPECT_EQ(color.alpha(), 255);
    }
}

TEST(BoardColor, SystemColourReferencesResolveAndUnknownOnesAreBlack)
{
    EXPECT_EQ(boardColor(qlkb::paint::kSystemColorHotLight), QColor(0x00, 0x66, 0xCC));
    EXPECT_EQ(boardColor(qlkb::paint::kSystemColorActiveCaption), QColor(0x99, 0xB4, 0xD1));
    EXPECT_EQ(boardColor(static_cast<std::int32_t>(0x80000063u)), QColor(Qt::black));
    // -1 is 0xFFFFFFFF. Its high byte is 0xFF, but the bits between that byte and the index are
    // set, so it falls into the black case.
    EXPECT_EQ(boardColor(-1), QColor(Qt::black));
}

TEST(BoardColor, BothHighBytesOfASystemReferenceResolveAlike)
{
    struct Case
    {
        std::uint32_t stored;
        QColor expected;
    };
    const QColor buttonFace = boardColor(static_cast<std::int32_t>(0x8000000Fu));
    const Case cases[] = {
        {0xFF00000Fu, buttonFace}, // the button face as a default stores it
        {0xFF000010u, boardColor(static_cast<std::int32_t>(0x80000010u))},
        {0xFF00001Au, QColor(0x00, 0x66, 0xCC)},
        {0xFF000063u, QColor(Qt::black)}, // unknown index
        {0xFF00010Fu, QColor(Qt::black)}, // bits between the high byte and the index
        {0xC000000Fu, QColor(Qt::black)}, // neither 0x80 nor 0xFF in the high byte
    };
    EXPECT_NE(buttonFace, QColor(Qt::black));
    for (const auto &c : cases)
        EXPECT_EQ(boardColor(static_cast<std::int32_t>(c.stored)), c.expected) << std::hex << c.stored;
}

TEST(BoardColor, RoundTripsThroughTheStoredForm)
{
    // Covers only values whose high byte is zero, since those are the values stored as plain
    // colours.
    for (std::int32_t v : {0, 255, 0x8000, 0xFF0000, 15780518, 0x123456})
        EXPECT_EQ(boardColorValue(boardColor(v)), v);
}
