/*
 * Pins down the pure helpers behind order paging and the chart screens. They cover the page count,
 * the sort clause for a sort field and direction, the SQL for the row count and for one page, and
 * the page label. They also cover the query, title, columns and series kind of each chart screen.
 * Every check compares exact strings, so any change to the generated SQL shows up here.
 */
#include "board_screens/chart_queries.h"
#include "board_screens/paging.h"

#include <gtest/gtest.h>

using namespace qlkb::board::screens;

TEST(Paging, CountPages)
{
    struct Case
    {
        std::int64_t orders;
        int rowsPerPage;
        int pages;
    } cases[] = {
        {0, 8, 0},
        {17, 8, 3},
        {16, 8, 2},
        {1, 8, 1},
        {8, 8, 1},
        {17, 0, 17},
        {17, -5, 17}, // rows per page below 1 count as 1: no division by zero
        {-3, 8, 0},   // a broken count shows no pages
        {5'000'000'000LL, 1, INT32_MAX},
        {100000, 8, 12500},
    };
    // SCOPED_TRACE labels any failure with the case that caused it, since all cases share one
    // loop.
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.orders << " orders, " << c.rowsPerPage << " rows");
        EXPECT_EQ(countPages(c.orders, c.rowsPerPage), c.pages);
    }
}

TEST(Paging, SortClause)
{
    EXPECT_EQ(sortClause(0, true), QStringLiteral("下单日期"));
    EXPECT_EQ(sortClause(0, false), QStringLiteral("下单日期 desc"));
    EXPECT_EQ(sortClause(11, true), QStringLiteral("日期字段"));
    EXPECT_EQ(sortClause(6, false), QStringLiteral("订单编号 desc"));
    // Sort indexes outside the known fields, 12 and -1 here, fall back to 下单日期 but keep the
    // requested direction.
    EXPECT_EQ(sortClause(12, true), QStringLiteral("下单日期"));
    EXPECT_EQ(sortClause(-1, false), QStringLiteral("下单日期 desc"));
}

TEST(Paging, StatementTexts)
{
    EXPECT_EQ(countStatement(), QStringLiteral("select count(*) as cnt from abc"));
    // Page 1 needs no subquery. A later page skips the ids of the first (page - 1) × rows rows, so
    // page 3 at 8 rows skips 16. The trailing id in each order by puts rows with equal sort keys
    // in a fixed order, so the skipped ids and the page are taken from the same order.
    EXPECT_EQ(pageStatement(1, 8, QStringLiteral("下单日期")),
              QStringLiteral("select top 8 * from abc order by 下单日期,id"));
    EXPECT_EQ(pageStatement(3, 8, QStringLiteral("下单日期 desc")),
              QStringLiteral("select top 8 * from abc where (id not in (select top 16 id from abc order by "
                             "下单日期 desc,id)) order by 下单日期 desc,id"));
    // Rows per page of 0 are treated as 1, so page 2 shows one row and skips one id.
    EXPECT_EQ(pageStatement(2, 0, QStringLiteral("完成率")),
              QStringLiteral("select top 1 * from abc where (id not in (select top 1 id from abc order by "
                             "完成率,id)) order by 完成率,id"));
    // Far pages of a large table: the row count before the page does not overflow 32 bits.
    EXPECT_EQ(pageStatement(3'000'000, 1000, QStringLiteral("差额")),
              QStringLiteral("select top 1000 * from abc where (id not in (select top 2999999000 id from abc "
                             "order by 差额,id)) order by 差额,id"));
}

TEST(Paging, PageInfoText)
{
    EXPECT_EQ(pageInfoText(2, 5), QStringLiteral("2/5"));
    EXPECT_EQ(pageInfoText(1, 0), QStringLiteral("1/0"));
}

TEST(ChartQueries, TablesOfTheChartScreens)
{
    struct Case
    {
        int screen;
        const char16_t *statement, *title, *label, *ordered, *done;
        SeriesKind kind;
    } cases[] = {
        {3, u"select * from 统计_产线", u"产线订单&完成", u"产线", u"总订单数量", u"总完成数量",
         SeriesKind::Bars},
        {4, u"select * from 统计_型号", u"型号订单&完成", u"型号", u"总订单数量", u"总完成数量",
         SeriesKind::Bars},
        {5, u"select * from 统计_客户", u"客户订单&完成", u"客户", u"总订单数量", u"总完成数量",
         SeriesKind::Bars},
        {6, u"select * from 按月下单交付", u"按月下单交付", u"月份", u"下单数量", u"完成数量",
         SeriesKind::Lines},
    };
    for (const Case &c : cases) {
        const std::optional<ChartSpec> chart = chartForScreen(c.screen);
        ASSERT_TRUE(chart);
        EXPECT_EQ(chartStatement(*chart), QString::fromUtf16(c.statement));
        EXPECT_EQ(chart->title, QString::fromUtf16(c.title));
        EXPECT_EQ(chart->labelColumn, QString::fromUtf16(c.label));
        EXPECT_EQ(chart->orderedColumn, QString::fromUtf16(c.ordered));
        EXPECT_EQ(chart->doneColumn, QString::fromUtf16(c.done));
        EXPECT_EQ(chart->kind, c.kind);
    }
    // Screens 1, 2 and 7 have no chart spec, and the totals use a statement of their own.
    EXPECT_FALSE(chartForScreen(1));
    EXPECT_FALSE(chartForScreen(2));
    EXPECT_FALSE(chartForScreen(7));
    EXPECT_EQ(totalsStatement(), QStringLiteral("select * from 总体统计"));
}
