// The import's column map and the check and conversion of a sheet's rows, before anything is sent.
#include "board_core/order_import.h"

#include <gtest/gtest.h>

using namespace qlkb;
using namespace qlkb::board;
using workbook::Cell;
using workbook::Sheet;
using ft = wire::FieldType;

namespace {

// The first columns of orderform as the server describes them, and the kinds the rest adds.
const wire::ColumnList kColumns = {
    {QStringLiteral("id"), ft::AutoInc, 0},        {QStringLiteral("订单编号"), ft::WideString, 10},
    {QStringLiteral("下单日期"), ft::DateTime, 0}, {QStringLiteral("订单数量"), ft::Integer, 0},
    {QStringLiteral("小数字段"), ft::BCD, 0},      {QStringLiteral("是否字段"), ft::Boolean, 0},
    {QStringLiteral("图片字段"), ft::Blob, 0},     {QStringLiteral("备注"), ft::Memo, 0},
};

// A map is written as field position, comma, sheet column, with entries separated by semicolons.
ColumnMap mapOf(const char16_t *text)
{
    return parseColumnMap(QStringView(text));
}

// Puts a title in the first row and the given rows below it, so the first given row is sheet row 2
// counted from 1, as the sheetRows checks expect.
Sheet sheetOf(const QList<QList<Cell>> &rows)
{
    Sheet sheet;
    sheet.setCell(0, 0, Cell::ofText(QStringLiteral("标题")));
    for (int r = 0; r < rows.size(); ++r)
        for (int c = 0; c < rows[r].size(); ++c)
            sheet.setCell(r + 1, c, rows[r][c]);
    return sheet;
}

} // namespace

TEST(ColumnMap, EntriesAsTheMapSays)
{
    // The built-in map pairs field positions 1 to 26 with sheet columns 1 to 26 in order.
    const ColumnMap fixed = parseColumnMap(kOrderColumnMap);
    ASSERT_TRUE(fixed.error.isEmpty());
    ASSERT_EQ(fixed.entries.size(), 26);
    for (int i = 0; i < 26; ++i) {
        EXPECT_EQ(fixed.entries[i].fieldPosition, i + 1);
        EXPECT_EQ(fixed.entries[i].sheetColumn, i + 1);
    }
    const ColumnMap fourDigits = mapOf(u"3,1234");
    ASSERT_EQ(fourDigits.entries.size(), 1);
    EXPECT_EQ(fourDigits.entries[0].sheetColumn, 123); // only the first three digits count

    // Rejected: an entry without its column, a non-numeric position or column, and a sheet column
    // of 0.
    for (const char16_t *bad : {u"1,1;2", u"a,1", u"1,x", u"1,0"})
        EXPECT_FALSE(mapOf(bad).error.isEmpty()) << QString::fromUtf16(bad).toStdString();
    // Parsing does not check positions against any table, and neither positions nor columns need
    // be consecutive.
    EXPECT_TRUE(mapOf(u"2,1;9,3").error.isEmpty());
}

TEST(ImportRows, InsertStatementNamesTheMappedColumns)
{
    const ImportRows rows =
        prepareImportRows(sheetOf({}), kColumns, mapOf(u"1,1;3,2"), QStringLiteral("orderform"));
    // Positions index the server's column list from 0, where id sits, so 1 and 3 name 订单编号 and
    // 订单数量. The table name is bracketed.
    EXPECT_EQ(rows.insertSql,
              QStringLiteral("insert into [orderform] ([订单编号],[订单数量]) values (:c1,:c2)"));
    EXPECT_TRUE(rows.rows.isEmpty());
    EXPECT_FALSE(rows.error);
}

// Data rows run until the first row whose sheet column 1 is empty or only blanks. Later rows are
// never read, so errors in them are not reported, while a number there, even 0, counts as data.
TEST(ImportRows, DataEndAtTheFirstRowWithoutColumnOne)
{
    const ColumnMap map = mapOf(u"1,1;3,2");
    const auto count = [&](const QList<QList<Cell>> &rows) {
        const ImportRows r = prepareImportRows(sheetOf(rows), kColumns, map, QStringLiteral("orderform"));
        // count fails on any error as well, since no row after the end may be checked.
        EXPECT_FALSE(r.error);
        return r.rows.size();
    };
    QList<QList<Cell>> ten;
    for (int i = 0; i < 10; ++i)
        ten.append({Cell::ofText(QStringLiteral("QL-%1").arg(i)), Cell::ofNumber(i)});
    EXPECT_EQ(count(ten), 10);
    EXPECT_EQ(count({}), 0);
    // A blank first column ends the data even with values beside it; what follows is not read (the bad
    // number below it included).
    EXPECT_EQ(count({{Cell::ofText(QStringLiteral("a"))},
                     {Cell::ofText(QStringLiteral("  ")), Cell::ofNumber(5)},
                     {Cell::ofText(QStringLiteral("b")), Cell::ofText(QStringLiteral("x"))}}),
              1);
    // An empty cell in column 1 of the first row gives no rows at all.
    EXPECT_EQ(count({{Cell(), Cell::ofNumber(1)}, {Cell::ofText(QStringLiteral("b"))}}), 0);
    // A number in column 1 is data.
    EXPECT_EQ(count({{Cell::ofNumber(0)}}), 1);
}

// Each type takes its natural cell or the same value as text. Dates go out as yyyy-MM-dd HH:mm:ss
// text and must be real dates; a bare number does not count. Integers must be whole and fit 32
// bits, and decimals keep their digits as written. Booleans become -1 or 0. Text is held to the
// column's size, but memo is not. A picture column takes only an empty cell, and empty text or a
// blank date becomes null.
TEST(ImportRows, ValuesAreCheckedAndConvertedByColumnType)
{
    const struct
    {
        const char *what;
        int position; // in kColumns
        Cell cell;
        wire::Value expected;
        const char *error; // part of the error, or nullptr
    } cases[] = {
        {"text", 1, Cell::ofText(QStringLiteral("华东机械")), wire::Value::text(QStringLiteral("华东机械")),
         nullptr},
        {"number as text", 1, Cell::ofNumber(12), wire::Value::text(QStringLiteral("12")), nullptr},
        {"text at its size", 1, Cell::ofText(QString(10, u'长')), wire::Value::text(QString(10, u'长')),
         nullptr},
        {"text beyond its size",
         1,
         Cell::ofText(QString(11, u'长')),
         {},
         "文本太长：11 个字符，该列最多 10 个"},
        {"memo has no size", 7, Cell::ofText(QString(5000, u'x')), wire::Value::text(QString(5000, u'x')),
         nullptr},
        {"empty text is null", 7, Cell::ofText(QString()), wire::Value::null(), nullptr},
        {"date cell", 2, Cell::ofDate(QDate(2026, 12, 12)),
         wire::Value::dateTime(QStringLiteral("2026-12-12 00:00:00")), nullptr},
        {"date and time cell", 2, Cell::ofDateTime(QDate(2026, 12, 12), QTime(8, 30)),
         wire::Value::dateTime(QStringLiteral("2026-12-12 08:30:00")), nullptr},
        {"date as text", 2, Cell::ofText(QStringLiteral("2026/1/5 8:30")),
         wire::Value::dateTime(QStringLiteral("2026-01-05 08:30:00")), nullptr},
        {"impossible date", 2, Cell::ofText(QStringLiteral("2026-02-30")), {}, "“2026-02-30”不是有效的日期"},
        {"letters for a date", 2, Cell::ofText(QStringLiteral("下周")), {}, "不是有效的日期"},
        {"plain number for a date", 2, Cell::ofNumber(46368), {}, "不是有效的日期"},
        {"blank date is null", 2, Cell::ofText(QStringLiteral("  ")), wire::Value::null(), nullptr},
        {"integer", 3, Cell::ofNumber(120), wire::Value::integer(120), nullptr},
        {"integer as text", 3, Cell::ofText(QStringLiteral(" -7 ")), wire::Value::integer(-7), nullptr},
        {"fraction for an integer", 3, Cell::ofNumber(1.5), {}, "“1.5”不是有效的整数"},
        {"text for an integer", 3, Cell::ofText(QStringLiteral("十二")), {}, "不是有效的整数"},
        {"integer beyond 32 bits", 3, Cell::ofNumber(3e9), {}, "超出该列的整数范围"},
        {"decimal", 4, Cell::ofNumber(1234.5678), wire::Value::decimal(QStringLiteral("1234.5678")), nullptr},
        {"decimal as text", 4, Cell::ofText(QStringLiteral("0.10")),
         wire::Value::decimal(QStringLiteral("0.10")), nullptr},
        {"text for a decimal", 4, Cell::ofText(QStringLiteral("1,5")), {}, "不是有效的数字"},
        {"boolean", 5, Cell::ofBoolean(true), wire::Value::integer(-1), nullptr},
        {"boolean from .xls (1/0)", 5, Cell::ofNumber(0), wire::Value::integer(0), nullptr},
        {"boolean as text", 5, Cell::ofText(QStringLiteral("True")), wire::Value::integer(-1), nullptr},
        {"boolean in Chinese", 5, Cell::ofText(QStringLiteral("否")), wire::Value::integer(0), nullptr},
        {"other number for a boolean", 5, Cell::ofNumber(2), {}, "不是有效的是否值"},
        {"picture column empty", 6, Cell(), wire::Value::null(), nullptr},
        {"picture column with text", 6, Cell::ofText(QStringLiteral("photo.jpg")), {}, "不能从表格导入"},
        {"error value", 3, Cell::ofError(QStringLiteral("#DIV/0!")), {}, "单元格的值是错误值 #DIV/0!"},
    };
    for (const auto &c : cases) {
        // Column 1 keys the row; the value under test is in sheet column 2.
        const ColumnMap map = parseColumnMap(QStringLiteral("1,1;%1,2").arg(c.position));
        // The first data row leaves column 2 empty, so an empty cell must pass for every type.
        // Only the second row can fail, which makes the reported row 3.
        const ImportRows rows =
            prepareImportRows(sheetOf({{Cell::ofText(QStringLiteral("k")), Cell(), Cell()},
                                       {Cell::ofText(QStringLiteral("k2")), c.cell}}),
                              kColumns, map, QStringLiteral("orderform"));
        if (c.error) {
            ASSERT_TRUE(rows.error) << c.what;
            EXPECT_EQ(rows.error->row, 3) << c.what;
            // The message starts with the sheet column and the field's name, then gives the
            // reason.
            EXPECT_TRUE(rows.error->message.startsWith(
                QStringLiteral("第 2 列（%1）：").arg(kColumns[c.position].name)))
                << c.what << ": " << rows.error->message.toStdString();
            EXPECT_TRUE(rows.error->message.contains(QString::fromUtf8(c.error)))
                << c.what << ": " << rows.error->message.toStdString();
            // A failed check leaves no rows at all, not only the bad one dropped.
            EXPECT_TRUE(rows.rows.isEmpty()) << c.what;
        } else {
            ASSERT_FALSE(rows.error) << c.what << ": " << rows.error->message.toStdString();
            ASSERT_EQ(rows.rows.size(), 2) << c.what;
            // The second data row's second value, the one taken from sheet column 2.
            EXPECT_EQ(rows.rows[1][1].value, c.expected) << c.what;
            EXPECT_EQ(rows.rows[1][1].name, QStringLiteral("c2"));
            // Each kept row's sheet row, counted from 1 with the title as row 1.
            EXPECT_EQ(rows.sheetRows, (QList<int>{2, 3}));
        }
    }
}

TEST(ImportRows, MapBeyondTheTableIsAnError)
{
    const ImportRows rows = prepareImportRows(sheetOf({{Cell::ofText(QStringLiteral("a"))}}), kColumns,
                                              mapOf(u"1,1;8,2"), QStringLiteral("orderform"));
    ASSERT_TRUE(rows.error);
    // Position 8 is one past the eight known columns. The error is tied to no sheet row, so it
    // carries row 0.
    EXPECT_EQ(rows.error->row, 0);
    EXPECT_TRUE(rows.rows.isEmpty());
}

TEST(ImportTexts, AsTheUserReadsThem)
{
    EXPECT_EQ(importSucceededText(10), QStringLiteral("已成功导入 10 条记录！"));
    // The failure text puts the row and the original message on lines of their own, each break
    // written as \n\r.
    EXPECT_EQ(importFailedText({500, QStringLiteral("第 5 列（交货日期）：“x”不是有效的日期")}),
              QStringLiteral(
                  "导入未正常结束！\n\r错误行：500\n\r原始错误信息：第 5 列（交货日期）：“x”不是有效的日期"));
}
