// The log file: dated lines, kept below its size with one previous file, repeats counted.
#include "log/file_log.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using qlkb::log::FileLog;

namespace {

QStringList linesOf(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
}

} // namespace

class TestFileLog : public QObject
{
    Q_OBJECT
private slots:
    void linesAreDatedAndAppended()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("QLBillboard.log"));
        {
            FileLog log(path);
            log.write(QStringLiteral("与数据服务器 127.0.0.1:9009 的连接已断开"));
        }
        {
            FileLog log(path); // a new run goes on in the same file
            log.write(QStringLiteral("已重新连接"));
        }
        const QStringList lines = linesOf(path);
        QCOMPARE(lines.size(), 2);
        QVERIFY(QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d 与数据服务器"))
                    .match(lines[0])
                    .hasMatch());
        QVERIFY(lines[1].endsWith(QStringLiteral(" 已重新连接")));
    }

    // Past its size the file becomes the previous one, replacing an older one; neither grows beyond the
    // size, and the newest lines are in the current file.
    void fileStaysBelowItsSizeWithOnePreviousFile()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("QLBillboard.log"));
        const qint64 max = 4096;
        FileLog log(path, max);
        for (int i = 0; i < 500; ++i)
            log.write(QStringLiteral("数据查询失败：第 %1 次").arg(i));
        QVERIFY(QFile::exists(log.previousFilePath()));
        QVERIFY(QFile(path).size() <= max);
        QVERIFY(QFile(log.previousFilePath()).size() <= max);
        QVERIFY(linesOf(path).last().endsWith(QStringLiteral("第 499 次")));
        const QStringList previous = linesOf(log.previousFilePath());
        const QStringList current = linesOf(path);
        // The previous file ends where the current one begins.
        const int lastPrevious = previous.last().section(u' ', -2, -2).toInt();
        const int firstCurrent = current.first().section(u' ', -2, -2).toInt();
        QCOMPARE(firstCurrent, lastPrevious + 1);
    }

    // A failure that repeats every few seconds for hours is one line and a count, not hours of lines.
    void repeatsAreCountedOnce()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("QLBillboard.log"));
        {
            FileLog log(path);
            for (int i = 0; i < 100; ++i)
                log.write(QStringLiteral("数据查询失败：no such table: abc"));
            log.write(QStringLiteral("数据已恢复"));
            log.write(QStringLiteral("数据查询失败：no such table: abc"));
            log.write(QStringLiteral("数据查询失败：no such table: abc"));
        } // the count of the last message is written when the log ends
        const QStringList lines = linesOf(path);
        QCOMPARE(lines.size(), 5);
        QVERIFY(lines[0].endsWith(QStringLiteral("no such table: abc")));
        QVERIFY(lines[1].endsWith(QStringLiteral("（上一条又出现 99 次）")));
        QVERIFY(lines[2].endsWith(QStringLiteral("数据已恢复")));
        QVERIFY(lines[3].endsWith(QStringLiteral("no such table: abc")));
        QVERIFY(lines[4].endsWith(QStringLiteral("（上一条又出现 1 次）")));
    }

    // A folder the program may not write to leaves the log on stderr; nothing fails.
    void unwritableFileLeavesStderr()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("missing/QLBillboard.log"));
        FileLog log(path);
        log.write(QStringLiteral("与数据服务器的连接已断开"));
        log.write(QStringLiteral("已重新连接"));
        QVERIFY(!QFile::exists(path));
    }
};

QTEST_GUILESS_MAIN(TestFileLog)
#include "test_file_log.moc"
