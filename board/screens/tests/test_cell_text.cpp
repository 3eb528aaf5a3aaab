/*
 * Checks cellText for each kind of cell: a midnight time is dropped from dates, doubles show at
 * most two decimals without trailing zeros, and null, NaN and byte values show as empty text.
 */
#include "board_screens/cell_text.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace qlkb::board::screens;

TEST(CellText, Values)
{
    struct Case
    {
        QVariant value;
        const char16_t *text;
    } cases[] = {
        {QStringLiteral("2026-12-17 00:00:00"), u"2026-12-17"}, // a date without time of day
        {QStringLiteral("2026-12-17 08:30:00"), u"2026-12-17 08:30:00"},
        {QStringLiteral("客户1"), u"客户1"},
        {qlonglong(128), u"128"},
        {33.333333, u"33.33"},
        {20.5, u"20.5"},
        {100.0, u"100"},
        {-0.001, u"0"},
        {std::nan(""), u""},
        {QVariant(), u""},
        {QByteArray("\xFF\xD8 jpeg"), u""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(cellText(c.value), QString::fromUtf16(c.text)) << c.value.toString().toStdString();
}
