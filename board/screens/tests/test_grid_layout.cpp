/*
 * Checks the text format for grid layouts. A layout must come back unchanged after being written
 * and parsed. Hand-edited files must still load despite a byte-order mark, comment lines, CRLF
 * endings, mixed-case names, padded values and unknown sections. Malformed or oversized input must
 * fail and fill in the error text.
 */
#include "board_screens/grid_layout.h"

#include <gtest/gtest.h>

using namespace qlkb::board::screens;

TEST(GridLayout, RoundTrip)
{
    GridLayout layout;
    // A width of -1, the value an unreadable Width turns into, and a hidden column are included so
    // that both survive the round trip.
    layout.columns = {{QStringLiteral("工序1_"), 80, true},
                      {QStringLiteral("订单编号"), 70, true},
                      {QStringLiteral("文本字段1"), 120, false},
                      {QStringLiteral("图片字段"), -1, true}};
    const std::optional<GridLayout> back = parseGridLayout(serializeGridLayout(layout));
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, layout);
}

TEST(GridLayout, ReadsLooseFiles)
{
    const QByteArray text = "\xEF\xBB\xBF; written by hand\r\n"
                            "[GRID]\r\n"
                            "[column2]\r\n"
                            " FIELD = 客户 \r\n"
                            "width=abc\r\n"
                            "[Column1]\r\n"
                            "Field=订单编号\r\n"
                            "Width=99999\r\n"
                            "Visible=0\r\n"
                            "[Column3]\r\n"
                            "Width=40\r\n"
                            "[Other]\r\n"
                            "Field=ignored\r\n";
    QString error;
    const std::optional<GridLayout> layout = parseGridLayout(text, &error);
    ASSERT_TRUE(layout) << error.toStdString();
    ASSERT_EQ(layout->columns.size(), 2); // column 3 has no field
    // Column1 comes out first although column2 is written before it, so columns follow their
    // section numbers, not the file order; the width 99999 is cut down to kMaxGridColumnWidth.
    EXPECT_EQ(layout->columns[0], (GridColumnLayout{QStringLiteral("订单编号"), kMaxGridColumnWidth, false}));
    // The padded key and value are trimmed, the unreadable width becomes -1, and a missing Visible
    // line leaves the column visible.
    EXPECT_EQ(layout->columns[1], (GridColumnLayout{QStringLiteral("客户"), -1, true}));
}

TEST(GridLayout, RejectsGarbage)
{
    const QByteArray cases[] = {
        QByteArray("[Column1\nField=a\n"),
        QByteArray("[Column1]\njust words\n"),
        QByteArray("[Column1]\nField=\xC4\xE3\xBA\xC3\n"), // GBK bytes, not UTF-8
        QByteArray(kMaxGridLayoutBytes + 1, ';'),
    };
    for (const QByteArray &text : cases) {
        QString error;
        EXPECT_FALSE(parseGridLayout(text, &error)) << text.left(40).toStdString();
        EXPECT_FALSE(error.isEmpty());
    }
}
