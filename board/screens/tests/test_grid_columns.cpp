/*
 * Tests the grid column list: the start columns, how a stored layout reorders and extends them,
 * how fieldset rows set captions, and how resizing one process column resizes all of them.
 */
#include "board_screens/grid_columns.h"

#include <gtest/gtest.h>

using namespace qlkb::board::screens;

namespace {

// Position of the first column with `field`, or -1 when none has it.
int indexOfField(const QList<GridColumn> &columns, const QString &field)
{
    for (int i = 0; i < columns.size(); ++i) {
        if (columns[i].field == field)
            return i;
    }
    return -1;
}

} // namespace

TEST(GridColumns, BoardStartColumns)
{
    const QList<GridColumn> columns = boardGridColumns();
    for (const char16_t *removed : {u"差额", u"良率", u"不合格数量", u"不良率", u"合格数量", u"完成率"})
        EXPECT_EQ(indexOfField(columns, QString::fromUtf16(removed)), -1);
    ASSERT_GE(columns.size(), 9);
    for (int n = 1; n <= 9; ++n) {
        // The process columns must be the last nine: with size s, n = 1 is at s - 9 and n = 9 at s
        // - 1.
        const GridColumn &c = columns[columns.size() - 10 + n];
        EXPECT_EQ(c.field, QStringLiteral("工序%1_").arg(n));
        EXPECT_EQ(c.name, QStringLiteral("col_gx%1").arg(n));
        EXPECT_EQ(c.width, 50);
        EXPECT_EQ(c.kind, ColumnKind::Process);
    }
    const GridColumn &yesNo = columns[indexOfField(columns, QStringLiteral("是否字段"))];
    EXPECT_EQ(yesNo.caption, QStringLiteral("是/否"));
    EXPECT_EQ(yesNo.kind, ColumnKind::YesNo);
    // 整数字段 is a start column but hidden.
    EXPECT_FALSE(columns[indexOfField(columns, QStringLiteral("整数字段"))].visible);
}

TEST(GridColumns, StoredLayoutWins)
{
    GridLayout layout;
    layout.columns = {{QStringLiteral("工序3_"), 80, true},
                      {QStringLiteral("客户"), -1, false},
                      {QStringLiteral("合格数量"), 90, true}, // not a start column: brought back
                      {QStringLiteral("客户"), 10, true}};    // a repeated field counts once
    const QList<GridColumn> start = boardGridColumns();
    const QList<GridColumn> columns = applyGridLayout(start, layout);
    // One more than the start set: the brought-back 合格数量.
    ASSERT_EQ(columns.size(), start.size() + 1);
    EXPECT_EQ(columns[0].name, QStringLiteral("col_gx3"));
    EXPECT_EQ(columns[0].width, 80);
    EXPECT_EQ(columns[1].field, QStringLiteral("客户"));
    // The stored -1 width gives way to 100 while the stored hidden flag is kept, and the later 客户
    // entry with width 10 is ignored.
    EXPECT_EQ(columns[1].width, 100);
    EXPECT_FALSE(columns[1].visible);
    EXPECT_EQ(columns[2].field, QStringLiteral("合格数量"));
    // A field outside the start set comes back as a plain text column.
    EXPECT_EQ(columns[2].kind, ColumnKind::Text);
    EXPECT_EQ(columns[3].field, QStringLiteral("图片字段")); // the rest keep their order
    // Saving the result as a layout and applying it again gives the same columns.
    EXPECT_EQ(applyGridLayout(start, gridLayoutOf(columns)), columns);
}

TEST(GridColumns, FieldCaptions)
{
    QList<GridColumn> columns = boardGridColumns();
    ResultTable fieldset;
    fieldset.columns = {QStringLiteral("Field_Name"), QStringLiteral("DispName"), QStringLiteral("width"),
                        QStringLiteral("IFDisp"), QStringLiteral("show_order")};
    // Captions match process fields by name without the trailing underscore, and the last row for
    // a field wins. 订单 must not match 订单编号 by prefix, and rows with a null name or too few cells
    // must change nothing.
    fieldset.rows = {
        {QStringLiteral("工序3"), QStringLiteral("焊接"), 50, -1, 30},
        {QStringLiteral("客户"), QStringLiteral("客户名称"), 100, -1, 2},
        {QStringLiteral("客户"), QStringLiteral("顾客"), 100, -1, 1}, // read last: wins
        {QStringLiteral("订单"), QStringLiteral("不应匹配"), 100, -1, 0},
        {QVariant(), QStringLiteral("空"), 100, -1, 0},
        {QStringLiteral("short row")},
    };
    applyFieldCaptions(columns, fieldset);
    EXPECT_EQ(columns[indexOfField(columns, QStringLiteral("工序3_"))].caption, QStringLiteral("焊接"));
    EXPECT_EQ(columns[indexOfField(columns, QStringLiteral("客户"))].caption, QStringLiteral("顾客"));
    EXPECT_EQ(columns[indexOfField(columns, QStringLiteral("订单编号"))].caption, QStringLiteral("订单编号"));
    EXPECT_EQ(
        fieldCaptionsStatement(),
        QStringLiteral(
            "select field_name,DispName,width,IFDisp,show_order from fieldset order by show_order desc"));
}

TEST(GridColumns, ProcessWidthsMoveTogether)
{
    GridLayout layout;
    // With 工序7_ at the front the process columns are no longer side by side, yet each one must
    // take the new width.
    layout.columns = {{QStringLiteral("工序7_"), 50, true}}; // a process column moved to the front
    QList<GridColumn> columns = applyGridLayout(boardGridColumns(), layout);
    const int third = indexOfField(columns, QStringLiteral("工序3_"));
    columns[third].width = 80;
    syncProcessColumnWidths(columns, third);
    for (const GridColumn &c : columns) {
        if (c.kind == ColumnKind::Process) {
            EXPECT_EQ(c.width, 80) << c.name.toStdString();
        }
    }
    EXPECT_EQ(columns[indexOfField(columns, QStringLiteral("客户"))].width, 100);
    const int customer = indexOfField(columns, QStringLiteral("客户"));
    columns[customer].width = 300;
    // Resizing a column that is not a process column leaves the process widths alone.
    syncProcessColumnWidths(columns, customer);
    EXPECT_EQ(columns[third].width, 80);
    syncProcessColumnWidths(columns, 999); // out of range: nothing happens
}
