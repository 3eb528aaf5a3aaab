/*
 * Checks the text form of a font style. fontStyleToText writes the set members inside brackets in
 * the fixed order bold, italic, underline, strike-out. fontStyleFromText finds member names
 * anywhere in the text, with exact letter case, and ignores unknown words.
 */
#include "board_core/stored_font.h"

#include <gtest/gtest.h>

using namespace qlkb::board;

namespace {

TEST(FontStyleText, WritesMembersInFixedOrder)
{
    EXPECT_EQ(fontStyleToText({}), "[]");
    EXPECT_EQ(fontStyleToText({true, false, true, false}), "[fsBold,fsUnderline]");
    EXPECT_EQ(fontStyleToText({false, true, false, false}), "[fsItalic]");
    EXPECT_EQ(fontStyleToText({true, true, true, true}), "[fsBold,fsItalic,fsUnderline,fsStrikeOut]");
}

TEST(FontStyleText, ReadsMembersAnywhereWithCaseAsWritten)
{
    const struct
    {
        const char16_t *text;
        FontStyle expected;
    } cases[] = {
        {u"[fsItalic,fsBold]", {true, true, false, false}},
        {u"fsBold fsItalic", {true, true, false, false}},
        {u"[FSBOLD]", {}},
        {u"[fsStrikeOut,bogus]", {false, false, false, true}},
        {u"", {}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(fontStyleFromText(c.text), c.expected) << QString::fromUtf16(c.text).toStdString();
}

} // namespace
