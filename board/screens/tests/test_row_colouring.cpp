/*
 * Tests how RowColouring puts an order row into one of four colour bands, or band 0 for none. The
 * band comes from the value of the chosen condition field, compared with four thresholds in one of
 * three directions. The helpers build numeric settings and check many values in one call. The
 * cases cover default and overlapping thresholds, values that cannot be compared, text fields and
 * settings out of range.
 */
#include "board_screens/row_colouring.h"

#include <gtest/gtest.h>

using namespace qlkb::board::screens;

namespace {

// Builds settings on condition field 0 with default thresholds. Directions 0, 1 and 2 are the
// upward, downward and equality cases tested below.
ColouringSettings numeric(int direction)
{
    ColouringSettings s;
    s.conditionField = 0; // 剩余天数
    s.direction = direction;
    return s;
}

struct BandCase
{
    QVariant value;
    int band;
};

void expectBands(const RowColouring &colouring, const std::vector<BandCase> &cases)
{
    for (const BandCase &c : cases) {
        // The trace names the value's type as well, because ints, doubles and strings are mixed in
        // the same case lists.
        SCOPED_TRACE(c.value.toString().toStdString() + " (" +
                     QString::fromLatin1(c.value.metaType().name()).toStdString() + ")");
        EXPECT_EQ(colouring.band(c.value), c.band);
    }
}

} // namespace

TEST(RowColouring, UpwardBandsWithDefaults)
{
    const RowColouring colouring(numeric(0));
    EXPECT_EQ(colouring.fieldName(), QStringLiteral("剩余天数"));
    EXPECT_EQ(colouring.kind(), ConditionKind::Number);
    // The default thresholds act as 5, 10, 20 and 30. Upward gives the first band whose threshold
    // the value does not exceed, so 7 is band 2 and 31, past all of them, is band 0. Text with
    // spaces around a number is read as that number.
    expectBands(colouring, {{3, 1},
                            {5, 1},
                            {-40, 1},
                            {7, 2},
                            {10, 2},
                            {15, 3},
                            {20, 3},
                            {25, 4},
                            {30, 4},
                            {31, 0},
                            {5.5, 2},
                            {QStringLiteral(" 12 "), 3}});
    // Bands 3 and 4 share the same default colour.
    EXPECT_EQ(colouring.bandColour(1), 0x0000FF);
    EXPECT_EQ(colouring.bandColour(2), 0xFF0000);
    EXPECT_EQ(colouring.bandColour(3), 0x008000);
    EXPECT_EQ(colouring.bandColour(4), 0x008000);
}

TEST(RowColouring, DownwardBands)
{
    // Downward gives a band to values from its threshold up to below the next one: 12 lies in [10,
    // 20), so band 2. Anything under the first threshold gets 0.
    expectBands(RowColouring(numeric(1)),
                {{35, 4}, {30, 4}, {25, 3}, {20, 3}, {12, 2}, {10, 2}, {7, 1}, {5, 1}, {3, 0}});
}

TEST(RowColouring, EqualityBands)
{
    // Equality colours only exact matches, so 6 and 10.5 get band 0.
    expectBands(RowColouring(numeric(2)),
                {{5, 1}, {10, 2}, {20, 3}, {30, 4}, {4, 0}, {6, 0}, {31, 0}, {10.5, 0}});
}

TEST(RowColouring, OverlappingBandsLowestWins)
{
    ColouringSettings s = numeric(2);
    // 10 equals the thresholds of bands 1, 2 and 4 and gets band 1.
    s.numberThresholds = {10, 10, 20, 10};
    EXPECT_EQ(RowColouring(s).band(10), 1);
    s.direction = 0;
    s.numberThresholds = {30, 10, 20, 40};
    // 5 matches band 1 (5 <= 30) and no other; 35 matches only band 4 (T3 = 20 < 35 <= T4 = 40).
    EXPECT_EQ(RowColouring(s).band(5), 1);
    EXPECT_EQ(RowColouring(s).band(35), 4);
}

TEST(RowColouring, ValuesThatCannotBeComparedColourNothing)
{
    const RowColouring colouring(numeric(0));
    // None of these counts as 0, which upward would put in band 1. A null of any form and text
    // that is not a number all get band 0.
    expectBands(colouring, {{QVariant(), 0},
                            {QVariant::fromValue(nullptr), 0},
                            {QVariant(QMetaType::fromType<int>()), 0}, // null integer
                            {QStringLiteral("abc"), 0},
                            {QStringLiteral(""), 0}});
}

TEST(RowColouring, TextThresholds)
{
    ColouringSettings s;
    s.conditionField = 7; // 客户
    s.direction = 0;
    const RowColouring upward(s);
    EXPECT_EQ(upward.fieldName(), QStringLiteral("客户"));
    EXPECT_EQ(upward.kind(), ConditionKind::Text);
    // Empty thresholds: upward colours only the empty text (a null text counts as empty).
    expectBands(upward, {{QStringLiteral(""), 1}, {QVariant(), 1}, {QStringLiteral("甲"), 0}});
    s.direction = 1;
    // Downward with empty thresholds puts any text, even the empty text, in band 4.
    expectBands(RowColouring(s), {{QStringLiteral("甲"), 4}, {QStringLiteral(""), 4}});

    s.direction = 2;
    s.textThresholds = {QStringLiteral("急"), QStringLiteral("特急"), QStringLiteral("一般"),
                        QStringLiteral("缓")};
    s.conditionField = 8; // 紧急程度
    // Text equality compares whole strings: 特急 matches band 2, not the 急 of band 1. A trailing
    // space or a value not in the list matches nothing.
    expectBands(RowColouring(s), {{QStringLiteral("特急"), 2},
                                  {QStringLiteral("缓"), 4},
                                  {QStringLiteral("急 "), 0},
                                  {QStringLiteral("普通"), 0}});
}

TEST(RowColouring, FieldIndexAndKind)
{
    struct Case
    {
        int field;
        const char16_t *name;
        ConditionKind kind;
    } cases[] = {
        {0, u"剩余天数", ConditionKind::Number},
        {5, u"整数字段", ConditionKind::Number},
        {6, u"型号", ConditionKind::Text},
        {9, u"文本字段1", ConditionKind::Text},
    };
    // The field index sets both the column name and whether the comparison is numeric or textual.
    for (const Case &c : cases) {
        ColouringSettings s;
        s.conditionField = c.field;
        const RowColouring colouring(s);
        EXPECT_EQ(colouring.fieldName(), QString::fromUtf16(c.name));
        EXPECT_EQ(colouring.kind(), c.kind);
    }
}

TEST(RowColouring, OutOfRangeSettingsColourNothing)
{
    // Indexes outside the field list (10 is already past it) leave colouring inactive with no
    // field name. No value is coloured then, not even the empty text that upward would otherwise
    // put in band 1.
    for (int field : {-1, 10, 12, 1000}) {
        ColouringSettings s;
        s.conditionField = field;
        const RowColouring colouring(s);
        EXPECT_FALSE(colouring.active()) << field;
        EXPECT_TRUE(colouring.fieldName().isEmpty());
        EXPECT_EQ(colouring.band(3), 0);
        EXPECT_EQ(colouring.band(QStringLiteral("")), 0);
    }
    // Directions other than 0, 1 and 2 disable colouring too.
    for (int direction : {-1, 3, 99}) {
        const RowColouring colouring(numeric(direction));
        EXPECT_FALSE(colouring.active()) << direction;
        EXPECT_EQ(colouring.band(3), 0);
    }
}
