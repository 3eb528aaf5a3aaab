// The .xls reader's bounds and its answers to files that are no workbook; a reading program that fails,
// hangs or reaches its memory limit; dates from serial numbers; date cells found ahead of FreeXL.
#include "test_support/temp_dir.h"
#include "workbook/sheet.h"
#include "workbook/xls_writer.h"
#include "xls_date_cells.h"
#include "xlsx_fixture.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QFile>

#include <sys/resource.h>
#include <sys/stat.h>

using namespace qlkb::workbook;

namespace {

QString writeFile(const qlkb::test::TempDir &dir, const char *name, const QByteArray &bytes)
{
    // The file is closed when QFile leaves scope, before the path is handed to a reader.
    const QString path = QString::fromStdString(dir.file(name));
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(bytes);
    return path;
}

// Row r holds the text 行r in column 0 and the number r in column 1. The tests rely on this for
// cell (5, 0) and for dropping column 1.
QByteArray smallWorkbook(int rows)
{
    XlsWriter writer;
    for (int r = 0; r < rows; ++r)
        writer.addRow({QStringLiteral("行%1").arg(r), r});
    return writer.toBytes();
}

// The processor time of this process's children that have ended and been waited for.
qint64 endedChildrenCpuMs()
{
    // RUSAGE_CHILDREN counts only children that have ended and been waited for. The difference
    // across one call therefore measures the children that call reaped.
    rusage usage{};
    ::getrusage(RUSAGE_CHILDREN, &usage);
    // A time of 2 s and 345678 µs gives 2345 ms; the sub-millisecond part is dropped.
    const auto ms = [](const timeval &t) { return qint64(t.tv_sec) * 1000 + t.tv_usec / 1000; };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

// The workbook with a header that says streams below 2 GiB are small-stream data.
QByteArray smallStreamsOnly(QByteArray bytes)
{
    // Read as a little-endian 32-bit value, the four bytes are 0x7FFFFFFF. Since bytes is taken by
    // value, the caller's copy stays as it was.
    bytes[0x38] = char(0xFF);
    bytes[0x39] = char(0xFF);
    bytes[0x3A] = char(0xFF);
    bytes[0x3B] = char(0x7F);
    return bytes;
}

// A stand-in for the reading program: a shell script of `body`.
QString script(const qlkb::test::TempDir &dir, const char *name, const QByteArray &body)
{
    // The shebang line makes the shell run the body. Mode 0700 lets the owner execute it, so
    // readXls can start it as the reading program.
    const QString path = writeFile(dir, name, "#!/bin/sh\n" + body + "\n");
    ::chmod(QFile::encodeName(path).constData(), 0700);
    return path;
}

// Built with a sanitizer, the reading program runs without its memory limit.
constexpr bool kSanitizerBuild =
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    true;
#else
    false;
#endif

} // namespace

TEST(XlsReader, BrokenFilesGiveAnError)
{
    qlkb::test::TempDir dir;
    // Fifty rows give a well-formed workbook; each broken case below is cut from it or altered.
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
        // Only ok() is checked, so these files may fail with any message.
        const ReadResult read = readXls(writeFile(dir, c.name, c.bytes));
        EXPECT_FALSE(read.ok()) << c.name;
    }
    // A path with no file behind it must fail too.
    EXPECT_FALSE(readXls(QString::fromStdString(dir.file("missing.xls"))).ok());
}

TEST(XlsReader, LimitsAreKept)
{
    qlkb::test::TempDir dir;
    const QString path = writeFile(dir, "rows.xls", smallWorkbook(100));
    ReadLimits limits;
    // A file of exactly 100 rows passes maxRows 100, and the same file fails at 99, so the bound
    // is inclusive.
    limits.maxRows = 100;
    EXPECT_TRUE(readXls(path, limits).ok());
    limits.maxRows = 99;
    const ReadResult tooMany = readXls(path, limits);
    EXPECT_EQ(tooMany.error, QStringLiteral("行数太多：最多 99 行"));

    limits = {};
    // A limit one byte short of the file's size is enough to refuse the file.
    limits.maxFileBytes = QFile(path).size() - 1;
    EXPECT_TRUE(readXls(path, limits).error.startsWith(QStringLiteral("文件太大")));

    limits = {};
    // The first cell 行0 is 2 characters, over the limit of 1, and the message names it counted
    // from one.
    limits.maxCellChars = 1;
    EXPECT_TRUE(readXls(path, limits).error.contains(QStringLiteral("第 1 行第 1 列的文本太长")));

    limits = {};
    // Columns past maxColumns are dropped without an error: the read succeeds and column 1 is
    // empty.
    limits.maxColumns = 1;
    const ReadResult narrow = readXls(path, limits);
    ASSERT_TRUE(narrow.ok());
    EXPECT_TRUE(narrow.sheet.cell(5, 1).isEmpty());
    EXPECT_EQ(narrow.sheet.cell(5, 0).text, QStringLiteral("行5"));
}

TEST(Workbook, KindIsToldByContentNotByName)
{
    qlkb::test::TempDir dir;
    // This file has .xls bytes under an .xlsx name; readWorkbook must still read it as .xls.
    const QString xlsNamedXlsx = writeFile(dir, "a.xlsx", smallWorkbook(2));
    const ReadResult a = readWorkbook(xlsNamedXlsx);
    ASSERT_TRUE(a.ok()) << a.error.toStdString();
    EXPECT_EQ(a.sheet.cell(1, 0).text, QStringLiteral("行1"));

    const QString xlsxNamedXls = QString::fromStdString(dir.file("b.xls"));
    ASSERT_TRUE(qlkb::test::writeXlsx(xlsxNamedXls, {{QStringLiteral("标题")}, {QStringLiteral("值")}}));
    const ReadResult b = readWorkbook(xlsxNamedXls);
    ASSERT_TRUE(b.ok()) << b.error.toStdString();
    EXPECT_EQ(b.sheet.cell(1, 0).text, QStringLiteral("值"));

    // Content that is neither kind of workbook gets the not-an-Excel-workbook message, whatever
    // its name.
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
            // The round trip is checked only for 1900-system midnights. For 46368.99999999 the
            // date read is 2026-12-13, whose serial equals the rounded 46369.
            if (!c.date1904 && time == QTime(0, 0)) {
                EXPECT_EQ(serialFromDate(date, time), std::round(c.serial)) << c.serial;
            }
        }
    }
}

TEST(XlsReader, ReadingThatTakesTooLongIsEnded)
{
    // FreeXL counts a date's days one by one from 1900. The reader finds the date cells ahead of it, but
    // not in a workbook whose header says its streams are small-stream data: FreeXL reads that one as it
    // is, and this many dates late in the calendar take it minutes, far longer than the second allowed here.
    qlkb::test::TempDir dir;
    XlsWriter writer;
    // That is 30000 rows of 3 dates each, 90000 date cells on the calendar's last day.
    for (int r = 0; r < 30000; ++r)
        writer.addRow({QDate(9999, 12, 31), QDate(9999, 12, 31), QDate(9999, 12, 31)});
    // smallStreamsOnly keeps the date scan from running on this file, so FreeXL does all the
    // counting itself.
    const QString path = writeFile(dir, "slow.xls", smallStreamsOnly(writer.toBytes()));
    ReadLimits limits;
    limits.maxSeconds = 1;
    // The children's processor time is taken before the read. The reading child counts after
    // readXls has ended and reaped it.
    const qint64 before = endedChildrenCpuMs();
    // The timeout message names the limit, here 1 second.
    EXPECT_EQ(readXls(path, limits).error, QStringLiteral("读取文件超时（1 秒）"));
    // The reading child was ended, not waited out: it did a small part of FreeXL's work. Its processor
    // time, unlike the time on the clock, does not grow when the machine is loaded.
    EXPECT_LT(endedChildrenCpuMs() - before, 30000);
}

TEST(XlsReader, DateCellsFoundAheadReadAsFreeXlReadsThem)
{
    // The same workbook read with its date cells found ahead and read by FreeXL alone.
    qlkb::test::TempDir dir;
    XlsWriter writer;
    writer.addRow(
        {QStringLiteral("日期"), QStringLiteral("时间"), QStringLiteral("数量"), QStringLiteral("是")});
    // Each row has a date stepping 97 days from 1900-01-01, a date-time at hour r % 24, a number
    // that is a fraction or an integer, and a boolean. After those come a text and a midnight
    // date-time. With the header that makes 401 rows.
    for (int r = 0; r < 400; ++r)
        writer.addRow(
            {QDate(1900, 1, 1).addDays(r * 97), QDateTime(QDate(2026, 12, 12), QTime(r % 24, 30, 15)),
             r % 3 == 0 ? QVariant(r * 1.5) : QVariant(qint64(r)), r % 2 == 0,
             QStringLiteral("文本%1").arg(r), QDateTime(QDate(2027, 1, 1).addDays(r), QTime(0, 0))});
    const QByteArray bytes = writer.toBytes();
    const ReadResult ahead = readXls(writeFile(dir, "ahead.xls", bytes));
    // The second copy bypasses the date scan, so the two reads differ only in how date cells are
    // found.
    const ReadResult freexl = readXls(writeFile(dir, "freexl.xls", smallStreamsOnly(bytes)));
    ASSERT_TRUE(ahead.ok()) << ahead.error.toStdString();
    ASSERT_TRUE(freexl.ok()) << freexl.error.toStdString();
    ASSERT_EQ(ahead.sheet.rowCount(), 401);
    ASSERT_EQ(freexl.sheet.rowCount(), 401);
    for (int row = 0; row < 401; ++row) {
        // The header row has 4 columns and the data rows 6, so column counts are compared row by
        // row.
        ASSERT_EQ(ahead.sheet.columnCount(row), freexl.sheet.columnCount(row)) << row;
        for (int column = 0; column < ahead.sheet.columnCount(row); ++column) {
            const Cell &a = ahead.sheet.cell(row, column);
            const Cell &f = freexl.sheet.cell(row, column);
            EXPECT_EQ(a.kind, f.kind) << row << "," << column;
            EXPECT_EQ(a.toText(), f.toText()) << row << "," << column;
        }
    }
    EXPECT_EQ(ahead.sheet.cell(1, 0).kind, Cell::Kind::DateTime);
    // Row 3 is r = 2, so its time is 02:30:15.
    EXPECT_EQ(ahead.sheet.cell(3, 1).toText(), QStringLiteral("2026-12-12 02:30:15"));
}

TEST(XlsDateCells, KindOfFormat)
{
    using Kind = XlsDateCells::Kind;
    const struct
    {
        quint16 index;
        // A custom code is given with index 164. A null code means the index alone decides.
        const char *code; // nullptr: built-in
        std::optional<Kind> kind;
    } cases[] = {
        {0, nullptr, std::nullopt},
        {2, nullptr, std::nullopt},
        {14, nullptr, Kind::Date},
        {22, nullptr, Kind::DateTime},
        {20, nullptr, Kind::Time},
        {31, nullptr, Kind::Date},   // yyyy年m月d日
        {49, nullptr, std::nullopt}, // @
        {164, "yyyy-mm-dd", Kind::Date},
        {164, "yyyy/m/d h:mm", Kind::DateTime},
        {164, "h:mm:ss AM/PM", Kind::Time},
        {164, "mm:ss", Kind::Time},
        {164, "[h]:mm", Kind::Time},
        {164, "mmm", Kind::Date},
        {164, "yyyy\"年\"m\"月\"d\"日\"", Kind::Date},
        {164, "0.00", std::nullopt},
        {164, "0.00E+00", std::nullopt},
        {164, "[Red]#,##0;[Blue]-#,##0", std::nullopt},
        {164, "#,##0\"days\"", std::nullopt},
        {164, "0;yyyy", std::nullopt}, // only the first section counts
        {164, "General", std::nullopt},
        {164, "@", std::nullopt},
    };
    for (const auto &c : cases) {
        const QString code = QString::fromUtf8(c.code ? c.code : "");
        // The code string is built even for built-in cases, but a null pointer is passed when
        // there is none.
        EXPECT_EQ(XlsDateCells::kindOfFormat(c.index, c.code ? &code : nullptr), c.kind)
            << c.index << " " << (c.code ? c.code : "");
    }
}

TEST(XlsDateCells, FilesLaidOutOtherwiseAreLeftToFreeXl)
{
    XlsWriter writer;
    for (int r = 0; r < 500; ++r)
        writer.addRow({QDate(2026, 12, 12), r});
    const QByteArray good = writer.toBytes();
    // The well-formed file must scan, so the failures below come from their bytes and not from the
    // scan refusing every file.
    ASSERT_TRUE(XlsDateCells::scan(good).has_value());
    QByteArray badFat = good;
    for (int i = 0; i < 512; ++i)
        badFat[good.size() - 512 + i] = char(0x41);
    // Empty bytes, the header alone, half a file, a broken FAT and the small-streams header all
    // give no result, which leaves those files to FreeXL.
    for (const QByteArray &bytes :
         {QByteArray(), good.left(512), good.left(good.size() / 2), badFat, smallStreamsOnly(good)})
        EXPECT_FALSE(XlsDateCells::scan(bytes).has_value()) << bytes.size();
}

TEST(XlsReader, ReadingProgramThatFailsGivesAnError)
{
    qlkb::test::TempDir dir;
    const QString path = writeFile(dir, "orders.xls", smallWorkbook(20));
    ReadLimits limits;
    // A 2-second limit keeps the two hanging cases short.
    limits.maxSeconds = 2;
    const struct
    {
        const char *name;
        QString program;
        QString error;
    } cases[] = {
        {"crash after a cell",
         script(
             dir, "crash",
             R"(printf '\023\000\000\000\001\000\000\000\000\000\000\002'; printf '\000\000\000\000\000\000\360\077'; kill -SEGV $$)"),
         QStringLiteral("文件已损坏或不是 Excel 97-2003 工作簿")},
        {"exit code without an answer", script(dir, "exit", "exit 3"),
         QStringLiteral("文件已损坏或不是 Excel 97-2003 工作簿")},
        {"answer cut short, exit code 0", script(dir, "short", R"(printf '\010\000\000\000\001\000')"),
         QStringLiteral("读取程序 xls-reader 的回答不完整")},
        {"hang", script(dir, "hang", "exec sleep 600"), QStringLiteral("读取文件超时（2 秒）")},
        {"hang after a complete answer",
         script(dir, "linger", R"(printf '\001\000\000\000\002'; exec sleep 600)"),
         QStringLiteral("读取文件超时（2 秒）")},
        {"no program", QString::fromStdString(dir.file("missing")), QStringLiteral("无法读取文件：")},
    };
    for (const auto &c : cases) {
        // The third argument names the program to run in place of the default reading program.
        const ReadResult read = readXls(path, limits, c.program);
        EXPECT_TRUE(read.error.startsWith(c.error)) << c.name << ": " << read.error.toStdString();
        // No case hands back cells, not even the one that wrote a cell before crashing.
        EXPECT_EQ(read.sheet.rowCount(), 0) << c.name;
    }
}

TEST(XlsReader, ReadingProgramOverItsMemoryLimitSaysSo)
{
    if (kSanitizerBuild)
        GTEST_SKIP() << "the reading program of a sanitizer build runs without a memory limit";
    // FreeXL holds a slot for every cell of the sheet's stated size: 65536 rows of 256 columns here,
    // far more than 64 MiB.
    qlkb::test::TempDir dir;
    XlsWriter writer;
    for (int r = 0; r < 65535; ++r)
        writer.addRow({});
    writer.addRow(QVariantList(256, 1));
    const QString path = writeFile(dir, "wide.xls", writer.toBytes());
    ReadLimits limits;
    // 64ll << 20 is 67,108,864 bytes, and the message shows it as 64 MB.
    limits.maxXlsMemoryBytes = 64ll << 20;
    EXPECT_EQ(readXls(path, limits).error.toStdString(), "读取文件所需的内存超过限制（64 MB）");
    // With default limits the same file reads, so the error above comes only from the memory
    // limit.
    const ReadResult read = readXls(path);
    ASSERT_TRUE(read.ok()) << read.error.toStdString();
    EXPECT_EQ(read.sheet.cell(65535, 255).number, 1);
}
