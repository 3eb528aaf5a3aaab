/*
 * Tests how INI value text is parsed and formatted: parseIniInteger takes an optional sign,
 * decimal or 0x/$ hex, and surrounding spaces, and gives nullopt for anything else; parseIniBool
 * reads an integer; the format functions must parse back to their input.
 */
#include "settings/ini_values.h"

#include <gtest/gtest.h>

using namespace qlkb::settings;

namespace {

// One case: the text, and the integer it must give, or nullopt when it must be refused.
struct IntCase
{
    const char *text;
    std::optional<qint32> expected;
};

TEST(IniValues, IntegerForms)
{
    // Hex reads as 32 bits and wraps to signed, so 0xFFFFFFFF gives -1; decimal past INT32_MAX and
    // nine hex digits are refused.
    const IntCase cases[] = {
        {"80", 80},
        {"-5", -5},
        {"+7", 7},
        {"  42  ", 42},
        {"0x10", 16},
        {"0X1f", 31},
        {"$10", 16},
        {"$ff", 255},
        {"-$10", -16},
        {"$FF00000F", -16777201}, // a system colour reference
        {"0xFFFFFFFF", -1},
        {"2147483647", 2147483647},
        {"-2147483648", INT32_MIN},
        {"2147483648", std::nullopt},
        {"99999999999", std::nullopt},
        {"$123456789", std::nullopt},
        {"1,200", std::nullopt},
        {"1.5", std::nullopt},
        {"yes", std::nullopt},
        {"", std::nullopt},
        {"-", std::nullopt},
        {"$", std::nullopt},
        {"0x", std::nullopt},
        {"0xG", std::nullopt},
        {"12abc", std::nullopt},
        {"１２", std::nullopt}, // full-width digits are not digits here
    };
    for (const auto &c : cases)
        EXPECT_EQ(parseIniInteger(QString::fromUtf8(c.text)), c.expected) << c.text;
}

TEST(IniValues, BooleanIsAnyNonZeroInteger)
{
    // Any integer but zero is true; text that is no integer gives nullopt, not false.
    EXPECT_EQ(parseIniBool(u"0"), false);
    EXPECT_EQ(parseIniBool(u"1"), true);
    EXPECT_EQ(parseIniBool(u"2"), true);
    EXPECT_EQ(parseIniBool(u"-1"), true);
    EXPECT_EQ(parseIniBool(u"yes"), std::nullopt);
    EXPECT_EQ(parseIniBool(u"true"), std::nullopt);
}

TEST(IniValues, FormattedValuesParseBack)
{
    // Both ends of the 32-bit range are included.
    for (qint32 v : {0, 1, -1, 255, 0xFF0000, INT32_MIN, INT32_MAX})
        EXPECT_EQ(parseIniInteger(formatIniInteger(v)), v);
    EXPECT_EQ(formatIniBool(true), "1");
    EXPECT_EQ(formatIniBool(false), "0");
}

} // namespace
