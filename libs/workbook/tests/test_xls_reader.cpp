// The .xls reader's bounds and its answers to files that are no workbook; dates from serial numbers.
#include "test_support/temp_dir.h"
#include "workbook/sheet.h"
#include "workbook/xls_writer.h"
#include "xlsx_fixture.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>

using namespace qlkb::workbook;

namespace {

QString writeFile(const qlkb::test::TempDir &dir, const char *name, const QByteArray &bytes)
{
    const QString path = QString::fromStdString(dir.file(name));
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(bytes);
    return path;
}

QByteArray smallWorkbook(int rows)
{
    XlsWriter writer;
    for (int r = 0; r < rows; ++r)
        writer.addRow({QStringLiteral("行%1").arg(r), r});
    return writer.toBytes();
}

} // namespace

TEST(XlsReader, BrokenFilesGiveAnError)
{
    qlkb::test::TempDir dir;
    const QByteArray good = smallWorkbook(50);
    QByteArray badFat = good;
    for (int i = 0; i < 512; ++i)
        badFat[good.size() - 512 + i] = char(0x41); // the FAT sector: every entry points nowhere
    const struct
    {
        const char *name;
        QByteArray bytes;
    } cases[] = {
        {"empty.xls", {}},
        {"text.xls", "订单编号,客户\n1,2\n"},
        {"header-only.xls", good.left(512)},
        {"truncated.xls", good.left(good.size() / 2)},
        {"bad-fat.xls", badFat},
    };
    for (const auto &c : cases) {
        const ReadResult read = readXls(writeFile(dir, c.name, c.bytes));
        EXPECT_FALSE(read.ok()) << c.name;
    }
    EXPECT_FALSE(readXls(QString::fromStdString(dir.file("missing.xls"))).ok());
}

TEST(XlsReader, LimitsAreKept)
{
    qlkb::test::TempDir dir;
    const QString path = writeFile(dir, "rows.xls", smallWorkbook(100));
    ReadLimits limits;
    limits.maxRows = 100;
    EXPECT_TRUE(readXls(path, limits).ok());
    limits.maxRows = 99;
    const ReadResult tooMany = readXls(path, limits);
    EXPECT_EQ(tooMany.error, QStringLiteral("行数太多：最多 99 行"));

    limits = {};
    limits.maxFileBytes = QFile(path).size() - 1;
    EXPECT_TRUE(readXls(path, limits).error.startsWith(QStringLiteral("文件太大")));

    limits = {};
    limits.maxCellChars = 1;
    EXPECT_TRUE(readXls(path, limits).error.contains(QStringLiteral("第 1 行第 1 列的文本太长")));

    limits = {};
    limits.maxColumns = 1;
    const ReadResult narrow = readXls(path, limits);
    ASSERT_TRUE(narrow.ok());
    EXPECT_TRUE(narrow.sheet.cell(5, 1).isEmpty());
    EXPECT_EQ(narrow.sheet.cell(5, 0).text, QStringLiteral("行5"));
}

TEST(Workbook, KindIsToldByContentNotByName)
{
    qlkb::test::TempDir dir;
    const QString xlsNamedXlsx = writeFile(dir, "a.xlsx", smallWorkbook(2));
    const ReadResult a = readWorkbook(xlsNamedXlsx);
    ASSERT_TRUE(a.ok()) << a.error.toStdString();
    EXPECT_EQ(a.sheet.cell(1, 0).text, QStringLiteral("行1"));

    const QString xlsxNamedXls = QString::fromStdString(dir.file("b.xls"));
    ASSERT_TRUE(qlkb::test::writeXlsx(xlsxNamedXls, {{QStringLiteral("标题")}, {QStringLiteral("值")}}));
    const ReadResult b = readWorkbook(xlsxNamedXls);
    ASSERT_TRUE(b.ok()) << b.error.toStdString();
    EXPECT_EQ(b.sheet.cell(1, 0).text, QStringLiteral("值"));

    EXPECT_TRUE(readWorkbook(writeFile(dir, "c.xls", "plain text"))
                    .error.startsWith(QStringLiteral("不是 Excel 工作簿")));
}

TEST(Workbook, DatesFromSerialNumbers)
{
    const struct
    {
        double serial;
        bool date1904;
        const char *expected; // nullptr: no date
    } cases[] = {
        {1, false, "1900-01-01 00:00:00"},
        {59, false, "1900-02-28 00:00:00"},
        {60, false, nullptr},
        {61, false, "1900-03-01 00:00:00"},
        {46368, false, "2026-12-12 00:00:00"},
        {46368.5, false, "2026-12-12 12:00:00"},
        {46368.99999999, false, "2026-12-13 00:00:00"},
        {0, false, nullptr},
        {-1, false, nullptr},
        {2958465, false, "9999-12-31 00:00:00"},
        {2958466, false, nullptr},
        {0, true, "1904-01-01 00:00:00"},
        {44906, true, "2026-12-12 00:00:00"},
    };
    for (const auto &c : cases) {
        QDate date;
        QTime time;
        const bool ok = dateFromSerial(c.serial, c.date1904, &date, &time);
        ASSERT_EQ(ok, c.expected != nullptr) << c.serial;
        if (ok) {
            EXPECT_EQ(date.toString(u"yyyy-MM-dd") + u' ' + time.toString(u"HH:mm:ss"),
                      QString::fromLatin1(c.expected))
                << c.serial;
            if (!c.date1904 && time == QTime(0, 0)) {
                EXPECT_EQ(serialFromDate(date, time), std::round(c.serial)) << c.serial;
            }
        }
    }
}

TEST(XlsReader, ReadingThatTakesTooLongIsEnded)
{
    // FreeXL counts a date's days one by one from 1900: this many dates late in the calendar take it
    // far longer than the second allowed here.
    qlkb::test::TempDir dir;
    XlsWriter writer;
    for (int r = 0; r < 30000; ++r)
        writer.addRow({QDate(9999, 12, 31), QDate(9999, 12, 31), QDate(9999, 12, 31)});
    const QString path = QString::fromStdString(dir.file("slow.xls"));
    ASSERT_TRUE(writer.save(path));
    ReadLimits limits;
    limits.maxSeconds = 1;
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(readXls(path, limits).error, QStringLiteral("读取文件超时（1 秒）"));
    EXPECT_LT(clock.elapsed(), 10000);
}
