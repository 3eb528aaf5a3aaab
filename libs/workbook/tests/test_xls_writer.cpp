// The .xls writer, checked by reading its files back with FreeXL (the .xls reader).
#include "test_support/temp_dir.h"
#include "workbook/sheet.h"
#include "workbook/xls_writer.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QFile>

#include <freexl.h>

using namespace qlkb::workbook;

namespace {

ReadResult writeAndRead(XlsWriter &writer, const qlkb::test::TempDir &dir)
{
    // Every call writes the same out.xls in the given folder.
    const QString path = QString::fromStdString(dir.file("out.xls"));
    // A failed save is reported with the writer's message, yet the read still goes ahead and fails
    // on its own.
    EXPECT_TRUE(writer.save(path)) << writer.error().toStdString();
    return readXls(path);
}

} // namespace

TEST(XlsWriter, CellsComeBackWithTheirKinds)
{
    qlkb::test::TempDir dir;
    XlsWriter writer(QStringLiteral("订单"));
    ASSERT_TRUE(
        writer.addRow({QStringLiteral("订单编号"), QStringLiteral("数量"), QStringLiteral("交货日期")}));
    // The row covers text, integer, fraction, both booleans, a date, date-times with and without a
    // time, a null, an integer beyond 2^53, an empty string, and characters outside the Basic
    // Multilingual Plane.
    const QVariantList values = {
        QStringLiteral("QL-001 华东机械有限公司"),
        qint64(1234),
        -0.125,
        true,
        false,
        QDate(2026, 12, 12),
        QDateTime(QDate(2026, 12, 12), QTime(8, 30, 15)),
        QDateTime(QDate(2026, 1, 5), QTime(0, 0)),
        QVariant(),
        qint64(9007199254740993), // beyond 2^53: kept as text, every digit
        QString(),
        QStringLiteral("Ünïcödé ✓ 𠀀"),
    };
    ASSERT_TRUE(writer.addRow(values));
    const ReadResult read = writeAndRead(writer, dir);
    ASSERT_TRUE(read.ok()) << read.error.toStdString();
    const Sheet &sheet = read.sheet;
    EXPECT_EQ(sheet.cell(0, 0).text, QStringLiteral("订单编号"));
    EXPECT_EQ(sheet.cell(0, 2).text, QStringLiteral("交货日期"));

    EXPECT_EQ(sheet.cell(1, 0).text, values[0].toString());
    EXPECT_EQ(sheet.cell(1, 1).kind, Cell::Kind::Number);
    EXPECT_EQ(sheet.cell(1, 1).number, 1234);
    EXPECT_EQ(sheet.cell(1, 2).number, -0.125);
    EXPECT_EQ(sheet.cell(1, 3).toText(), QStringLiteral("1")); // FreeXL gives booleans as 1 / 0
    EXPECT_EQ(sheet.cell(1, 4).toText(), QStringLiteral("0"));
    ASSERT_EQ(sheet.cell(1, 5).kind, Cell::Kind::DateTime);
    EXPECT_EQ(sheet.cell(1, 5).toText(), QStringLiteral("2026-12-12"));
    EXPECT_EQ(sheet.cell(1, 6).toText(), QStringLiteral("2026-12-12 08:30:15"));
    // A QDateTime at midnight comes back as a date alone, the same as the QDate in column 5.
    EXPECT_EQ(sheet.cell(1, 7).toText(), QStringLiteral("2026-01-05"));
    // The null QVariant leaves an empty cell. The empty QString in column 10 is only checked for
    // empty text.
    EXPECT_TRUE(sheet.cell(1, 8).isEmpty());
    EXPECT_EQ(sheet.cell(1, 9).text, QStringLiteral("9007199254740993"));
    EXPECT_EQ(sheet.cell(1, 10).toText(), QString());
    EXPECT_EQ(sheet.cell(1, 11).text, values[11].toString());
}

TEST(XlsWriter, BooleanCellsAreBooleanRecords)
{
    // FreeXL reads a BOOLERR cell as an integer; the record itself must say boolean, checked on the bytes.
    XlsWriter writer;
    ASSERT_TRUE(writer.addRow({true}));
    const QByteArray bytes = writer.toBytes();
    // The 12-byte sequence may appear anywhere in the output; only its presence is checked.
    EXPECT_TRUE(bytes.contains(QByteArray("\x05\x02\x08\x00\x00\x00\x00\x00\x0F\x00\x01\x00", 12)));
}

TEST(XlsWriter, SharedStringsSpanContinueRecordsAndRepeatsAreShared)
{
    qlkb::test::TempDir dir;
    XlsWriter writer;
    // Strings that run into the next record (FreeXL reads a string over at most two records whole), then
    // many short ones, some of them split too.
    QList<QString> texts;
    // The first string has 6001 characters and the second 12001.
    texts << QString(6000, QChar(u'长')) + QStringLiteral("尾");
    texts << QString(12000, QChar(u'a')) + QStringLiteral("z");
    for (int i = 0; i < 3000; ++i)
        texts << QStringLiteral("第%1号订单：华东机械有限公司，型号 KB-500X").arg(i);
    for (const QString &t : texts)
        ASSERT_TRUE(writer.addRow({t, t}));
    const ReadResult read = writeAndRead(writer, dir);
    ASSERT_TRUE(read.ok()) << read.error.toStdString();
    for (int i = 0; i < texts.size(); ++i) {
        ASSERT_EQ(read.sheet.cell(i, 0).text, texts[i]) << "row " << i;
        ASSERT_EQ(read.sheet.cell(i, 1).text, texts[i]) << "row " << i;
    }
}

TEST(XlsWriter, LargeWorkbookNeedsMoreThanTheHeadersFatList)
{
    // 20 000 rows of 26 numbers: a stream of about 9 MB, more FAT sectors than the header lists.
    qlkb::test::TempDir dir;
    XlsWriter writer;
    for (int r = 0; r < 20000; ++r) {
        QVariantList row;
        for (int c = 0; c < 26; ++c)
            row << double(r * 100 + c) + 0.5;
        ASSERT_TRUE(writer.addRow(row));
    }
    const QString path = QString::fromStdString(dir.file("big.xls"));
    ASSERT_TRUE(writer.save(path));
    // 109 listed FAT sectors × 128 entries × 512-byte sectors is 7,143,424 bytes. A larger file
    // needs FAT sectors beyond the header's list.
    ASSERT_GT(QFile(path).size(), 109 * 128 * 512);
    const ReadResult read = readXls(path);
    ASSERT_TRUE(read.ok()) << read.error.toStdString();
    EXPECT_EQ(read.sheet.rowCount(), 20000);
    for (int r : {0, 1, 9999, 19999})
        for (int c : {0, 25})
            EXPECT_EQ(read.sheet.cell(r, c).number, double(r * 100 + c) + 0.5);
}

TEST(XlsWriter, BoundsOfTheFormatAreRefused)
{
    {
        XlsWriter writer;
        // One character over kMaxCellChars is refused, and the message names row 1, column 1.
        // Exactly kMaxCellChars is accepted.
        EXPECT_FALSE(writer.addRow({QString(XlsWriter::kMaxCellChars + 1, u'x')}));
        EXPECT_TRUE(writer.error().contains(QStringLiteral("第 1 行第 1 列")));
        EXPECT_TRUE(writer.addRow({QString(XlsWriter::kMaxCellChars, u'x')}));
    }
    {
        XlsWriter writer;
        EXPECT_FALSE(writer.addRow(QVariantList(XlsWriter::kMaxColumns + 1, 1)));
    }
    {
        XlsWriter writer;
        // Empty rows count toward kMaxRows: kMaxRows of them pass, and the next is refused.
        for (int r = 0; r < XlsWriter::kMaxRows; ++r)
            ASSERT_TRUE(writer.addRow({}));
        EXPECT_FALSE(writer.addRow({}));
    }
}

TEST(XlsWriter, EmptyWorkbookIsReadable)
{
    qlkb::test::TempDir dir;
    XlsWriter writer;
    // A writer with no rows still saves a file that reads back with 0 rows.
    const ReadResult read = writeAndRead(writer, dir);
    ASSERT_TRUE(read.ok()) << read.error.toStdString();
    EXPECT_EQ(read.sheet.rowCount(), 0);
}

TEST(XlsWriter, FailedSaveSaysSoAndLeavesNoFile)
{
    qlkb::test::TempDir dir;
    XlsWriter writer;
    writer.addRow({1});
    // The folder does not exist, so the save must fail, set an error and create no file.
    const QString path = QString::fromStdString(dir.file("no-such-folder/out.xls"));
    EXPECT_FALSE(writer.save(path));
    EXPECT_FALSE(writer.error().isEmpty());
    EXPECT_FALSE(QFile::exists(path));
}
