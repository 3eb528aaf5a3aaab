/*
 * Covers the helpers for the numbered process columns. They map a process number to its 工序N_ field
 * and col_gxN column and back. They turn a cell value into a whole percent, and pick an image
 * index for progress and yes/no cells. An image index outside the list gives no image.
 */
#include "board_screens/process_columns.h"

#include <gtest/gtest.h>

using namespace qlkb::board::screens;

TEST(ProcessColumns, FieldAndColumnNames)
{
    EXPECT_EQ(processFieldName(1), QStringLiteral("工序1_"));
    EXPECT_EQ(processFieldName(9), QStringLiteral("工序9_"));
    EXPECT_EQ(processColumnName(3), QStringLiteral("col_gx3"));
    EXPECT_EQ(processColumnOfField(QStringLiteral("工序7_")), 7);
    // The field name must end in the underscore, and 工序10_ is refused.
    EXPECT_FALSE(processColumnOfField(QStringLiteral("工序7")));
    EXPECT_FALSE(processColumnOfField(QStringLiteral("工序10_")));
}

TEST(ProcessColumns, ProgressPercent)
{
    struct Case
    {
        QVariant value;
        int percent;
    } cases[] = {
        {0, 0},
        {100, 100},
        {55, 55},
        {33.4, 33},
        {33.6, 34},
        {-5, 0},
        {250, 100},
        {QVariant(), 0},
        {QStringLiteral("x"), 0},
        {QStringLiteral("70"), 70},
        {std::numeric_limits<double>::quiet_NaN(), 0},
    };
    // Values round to the nearest whole percent (33.4 to 33, 33.6 to 34) and are clamped to
    // 0..100. Null, non-numeric text and NaN give 0, while the text "70" is read as a number.
    for (const Case &c : cases)
        EXPECT_EQ(progressPercent(c.value), c.percent) << c.value.toString().toStdString();
}

TEST(ProcessColumns, ImageOnlyForZeroAndHundred)
{
    constexpr int kImages = 12;
    struct Case
    {
        QVariant value;
        int doneImage;
        std::optional<int> image;
    } cases[] = {
        {0, 5, 0},
        {100, 5, 5},
        {100.0, 1, 1},
        {50, 5, std::nullopt},
        {99.9, 5, std::nullopt},
        {QVariant(), 5, std::nullopt},
        {QStringLiteral("100"), 3, 3},
        {100, 12, std::nullopt}, // index past the image list
        {100, -1, std::nullopt},
    };
    // An image is given only for exactly 0 (index 0) or exactly 100 (the done index). Values in
    // between, 99.9 and null get none, and so does a done index outside 0..kImages-1.
    for (const Case &c : cases)
        EXPECT_EQ(processImage(c.value, c.doneImage, kImages), c.image) << c.value.toString().toStdString();
}

TEST(ProcessColumns, YesNoImage)
{
    // A true value (bool true, -1 or the text True) picks the given image. False, 0, null or an
    // index outside the list give none.
    EXPECT_EQ(yesNoImage(true, 11, 12), 11);
    EXPECT_EQ(yesNoImage(-1, 0, 12), 0); // stored true
    EXPECT_EQ(yesNoImage(QStringLiteral("True"), 4, 12), 4);
    EXPECT_FALSE(yesNoImage(false, 11, 12));
    EXPECT_FALSE(yesNoImage(0, 11, 12));
    EXPECT_FALSE(yesNoImage(QVariant(), 11, 12));
    EXPECT_FALSE(yesNoImage(true, 12, 12));
    EXPECT_FALSE(yesNoImage(true, -1, 12));
}
