// The .xlsx reader on workbooks the tests make: value kinds, date styles, and what it refuses.
#include "test_support/temp_dir.h"
#include "workbook/sheet.h"
#include "xlsx_fixture.h"

#include <gtest/gtest.h>

using namespace qlkb::workbook;
using qlkb::test::writeZip;
using qlkb::test::xlsxParts;

namespace {

// Each read writes a new package named book1.xlsx, book2.xlsx and so on, so several reads in one
// test never share a file.
class XlsxReader : public ::testing::Test
{
protected:
    ReadResult read(const QMap<QString, QByteArray> &parts, const ReadLimits &limits = {})
    {
        const QString path = QString::fromStdString(m_dir.file("book" + std::to_string(++m_count) + ".xlsx"));
        EXPECT_TRUE(writeZip(path, parts));
        return readXlsx(path, limits);
    }
    ReadResult readSheet(const QByteArray &sheetData, const QStringList &strings = {},
                         const ReadLimits &limits = {})
    {
        // xlsxParts packs the sheet data and shared strings into package parts, which read then
        // zips and reads.
        return read(xlsxParts(sheetData, strings), limits);
    }

    qlkb::test::TempDir m_dir;
    int m_count = 0;
};

} // namespace

TEST_F(XlsxReader, ValuesOfEveryKind)
{
    const QByteArray data = R"(<row r="1">)"
                            R"(<c r="A1" t="s"><v>0</v></c>)"
                            R"(<c r="B1" t="inlineStr"><is><t>内联 文本</t></is></c>)"
                            R"(<c r="C1"><v>12</v></c>)"
                            R"(<c r="D1" s="3"><v>1234.5</v></c>)"
                            R"(<c r="E1" t="b"><v>1</v></c>)"
                            R"(<c r="F1" t="b"><v>0</v></c>)"
                            R"(<c r="G1" s="1"><v>46368</v></c>)"
                            R"(<c r="H1" s="2"><v>46368.354166666664</v></c>)"
                            R"(<c r="I1" t="str"><f>A1&amp;"x"</f><v>订单x</v></c>)"
                            R"(<c r="J1"><f>1+1</f><v>2</v></c>)"
                            R"(<c r="K1" t="e"><v>#DIV/0!</v></c>)"
                            R"(<c r="L1" t="s"><v>1</v></c>)"
                            R"(<c r="M1" t="d"><v>2026-12-12T08:30:00</v></c>)"
                            R"(<c r="N1" s="1"/>)"
                            R"(<c r="O1"><v>1E-3</v></c>)"
                            R"(</row>)";
    auto parts = xlsxParts(data);
    // The second shared string is rich text in two runs with a phonetic part. It must read as the
    // runs joined, with the preserved space kept and the phonetic text left out.
    parts["xl/sharedStrings.xml"] =
        R"(<sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><si><t>订单</t></si>)"
        R"(<si><r><t>华东</t></r><r><rPr><b/></rPr><t xml:space="preserve"> 机械</t></r><rPh sb="0" eb="2"><t>カナ</t></rPh></si></sst>)";
    const ReadResult r = read(parts);
    ASSERT_TRUE(r.ok()) << r.error.toStdString();
    const Sheet &s = r.sheet;
    EXPECT_EQ(s.cell(0, 0).text, QStringLiteral("订单"));
    EXPECT_EQ(s.cell(0, 1).text, QStringLiteral("内联 文本"));
    EXPECT_EQ(s.cell(0, 2).toText(), QStringLiteral("12"));
    EXPECT_EQ(s.cell(0, 3).kind, Cell::Kind::Number); // a number format with quoted text is no date
    EXPECT_EQ(s.cell(0, 3).toText(), QStringLiteral("1234.5"));
    EXPECT_EQ(s.cell(0, 4).kind, Cell::Kind::Boolean);
    // Booleans read from .xlsx show as True and False, while FreeXL gives .xls booleans as 1 and
    // 0.
    EXPECT_EQ(s.cell(0, 4).toText(), QStringLiteral("True"));
    EXPECT_EQ(s.cell(0, 5).toText(), QStringLiteral("False"));
    EXPECT_EQ(s.cell(0, 6).toText(), QStringLiteral("2026-12-12"));
    // The fraction 0.354166666664 × 24 is 8.5 hours, so the time is 08:30:00.
    EXPECT_EQ(s.cell(0, 7).toText(), QStringLiteral("2026-12-12 08:30:00"));
    EXPECT_EQ(s.cell(0, 8).text, QStringLiteral("订单x")); // a formula's value as last calculated
    EXPECT_EQ(s.cell(0, 9).toText(), QStringLiteral("2"));
    EXPECT_EQ(s.cell(0, 10).kind, Cell::Kind::Error);
    EXPECT_EQ(s.cell(0, 11).text, QStringLiteral("华东 机械"));
    EXPECT_EQ(s.cell(0, 12).toText(), QStringLiteral("2026-12-12 08:30:00"));
    // N1 has a style but no value, so it stays empty.
    EXPECT_TRUE(s.cell(0, 13).isEmpty());
    EXPECT_EQ(s.cell(0, 14).toText(), QStringLiteral("0.001"));
}

TEST_F(XlsxReader, PositionsWithoutReferencesFollowEachOther)
{
    const ReadResult r = readSheet(
        R"(<row><c><v>1</v></c><c><v>2</v></c></row><row><c r="C2"><v>3</v></c><c><v>4</v></c></row>)"
        R"(<row r="5"><c><v>5</v></c></row>)");
    ASSERT_TRUE(r.ok()) << r.error.toStdString();
    // Cells without a reference follow the one before: the second cell of row 1 lands in column 1.
    EXPECT_EQ(r.sheet.cell(0, 1).number, 2);
    EXPECT_EQ(r.sheet.cell(1, 2).number, 3);
    // After C2, the next unreferenced cell goes to column 3, and an unreferenced row follows the
    // row before it.
    EXPECT_EQ(r.sheet.cell(1, 3).number, 4);
    EXPECT_EQ(r.sheet.cell(4, 0).number, 5);
    // Row r="5" is index 4, which leaves indices 2 and 3 empty.
    EXPECT_TRUE(r.sheet.cell(2, 0).isEmpty());
}

TEST_F(XlsxReader, DateSystem1904AndTheActiveSheet)
{
    auto parts = xlsxParts(R"(<row r="1"><c r="A1" s="1"><v>44906</v></c></row>)", {}, true);
    ReadResult r = read(parts);
    ASSERT_TRUE(r.ok()) << r.error.toStdString();
    // 44906 in the 1904 system is 2026-12-12, the same day as serial 46368 in the 1900 system.
    EXPECT_EQ(r.sheet.cell(0, 0).toText(), QStringLiteral("2026-12-12"));

    parts = xlsxParts(R"(<row r="1"><c r="A1"><v>1</v></c></row>)");
    parts["xl/workbook.xml"] =
        R"(<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">)"
        R"(<bookViews><workbookView activeTab="1"/></bookViews><sheets><sheet name="a" sheetId="1" r:id="rId1"/><sheet name="b" sheetId="2" r:id="rId9"/></sheets></workbook>)";
    parts["xl/_rels/workbook.xml.rels"] =
        R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
        R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet1.xml"/>)"
        R"(<Relationship Id="rId9" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="/xl/worksheets/second.xml"/></Relationships>)";
    parts["xl/worksheets/second.xml"] =
        R"(<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData><row r="1"><c r="A1"><v>2</v></c></row></sheetData></worksheet>)";
    r = read(parts);
    ASSERT_TRUE(r.ok()) << r.error.toStdString();
    EXPECT_EQ(r.sheet.cell(0, 0).number, 2);
}

TEST_F(XlsxReader, FaultsGiveAnError)
{
    const struct
    {
        const char *what;
        QByteArray sheetData;
        const char *error; // the start of the expected error
    } cases[] = {
        {"shared string out of range", R"(<row r="1"><c r="A1" t="s"><v>7</v></c></row>)",
         "工作表已损坏：第 1 行第 1 列的共享字符串 7 不存在"},
        {"negative shared string", R"(<row r="1"><c r="A1" t="s"><v>-1</v></c></row>)", "工作表已损坏"},
        {"formula without value", R"(<row r="2"><c r="B2"><f>SUM(A1:A9)</f></c></row>)",
         "第 2 行第 2 列是没有计算结果的公式"},
        {"broken xml", R"(<row r="1"><c r="A1"><v>1</v></row>)", "工作表已损坏"},
        {"bad reference", R"(<row r="1"><c r="1A"><v>1</v></c></row>)", "工作表已损坏：单元格引用 1A"},
        {"number that is none", R"(<row r="1"><c r="A1"><v>abc</v></c></row>)",
         "工作表已损坏：第 1 行第 1 列的数字 abc"},
        {"value below the last row", R"(<row r="70000"><c r="A70000"><v>1</v></c></row>)",
         "行数太多：最多 65536 行"},
    };
    for (const auto &c : cases) {
        // Only the one shared string "x" exists, so indexes 7 and -1 both lie outside the list.
        const ReadResult r = readSheet(c.sheetData, {QStringLiteral("x")});
        EXPECT_TRUE(r.error.startsWith(QString::fromUtf8(c.error)))
            << c.what << ": " << r.error.toStdString();
    }
}

TEST_F(XlsxReader, BrokenPackagesGiveAnError)
{
    auto noSheet = xlsxParts("");
    noSheet.remove("xl/worksheets/sheet1.xml");
    auto noWorkbook = xlsxParts("");
    noWorkbook.remove("xl/workbook.xml");
    auto brokenStrings = xlsxParts("");
    brokenStrings["xl/sharedStrings.xml"] = "<sst><si><t>open";
    // A missing sheet part, a missing workbook part and a truncated shared-strings part each fail
    // the read.
    for (const auto &parts : {noSheet, noWorkbook, brokenStrings})
        EXPECT_FALSE(read(parts).ok());

    const QString notZip = QString::fromStdString(m_dir.file("not.xlsx"));
    QFile f(notZip);
    f.open(QIODevice::WriteOnly);
    // The file starts with a zip local header signature and has nothing valid after it.
    f.write("PK\x03\x04 but nothing after");
    f.close();
    EXPECT_FALSE(readXlsx(notZip).ok());
}

TEST_F(XlsxReader, LimitsAreKept)
{
    ReadLimits limits;
    limits.maxCellChars = 5;
    EXPECT_TRUE(
        readSheet(R"(<row r="1"><c r="A1" t="s"><v>0</v></c></row>)", {QStringLiteral("123456")}, limits)
            .error.startsWith(QStringLiteral("单元格文本太长")));
    EXPECT_TRUE(
        readSheet(R"(<row r="3"><c r="C3" t="inlineStr"><is><t>123456</t></is></c></row>)", {}, limits)
            .error.startsWith(QStringLiteral("单元格文本太长")));
    // A formula's string value is checked against maxCellChars too. Its message names row 3,
    // column 3, while shared and inline texts get another message start.
    EXPECT_TRUE(readSheet(R"(<row r="3"><c r="C3" t="str"><f>x</f><v>123456</v></c></row>)", {}, limits)
                    .error.startsWith(QStringLiteral("第 3 行第 3 列的文本太长")));

    limits = {};
    limits.maxRows = 2;
    EXPECT_TRUE(readSheet(R"(<row r="2"><c r="A2"><v>1</v></c></row>)", {}, limits).ok());
    EXPECT_EQ(readSheet(R"(<row r="3"><c r="A3"><v>1</v></c></row>)", {}, limits).error,
              QStringLiteral("行数太多：最多 2 行"));
    // A cell with a style only (no value) does not count.
    EXPECT_TRUE(readSheet(R"(<row r="3"><c r="A3" s="1"/></row>)", {}, limits).ok());

    limits = {};
    limits.maxColumns = 2;
    const ReadResult narrow =
        readSheet(R"(<row r="1"><c r="A1"><v>1</v></c><c r="XFD1"><v>2</v></c></row>)", {}, limits);
    ASSERT_TRUE(narrow.ok());
    EXPECT_TRUE(narrow.sheet.cell(0, 16383).isEmpty());

    // A part that unpacks beyond the budget: 4 MB of blanks compress to a few kB.
    limits = {};
    limits.maxXmlBytes = 1024 * 1024;
    // 4 MiB of spaces is four times the 1 MiB budget for unpacked XML.
    const ReadResult bomb = readSheet(QByteArray(4 * 1024 * 1024, ' '), {}, limits);
    EXPECT_TRUE(bomb.error.startsWith(QStringLiteral("工作簿解压后太大"))) << bomb.error.toStdString();

    limits = {};
    limits.maxFileBytes = 100;
    // Even a package with an empty sheet is larger than 100 bytes, so the size check refuses it
    // before anything is unpacked.
    EXPECT_TRUE(readSheet("", {}, limits).error.startsWith(QStringLiteral("文件太大")));
}
