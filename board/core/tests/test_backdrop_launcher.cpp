// The hand-off to the background renderer: the real BoardBackdrop in a board folder of its own, and small
// scripts standing in for a renderer that fails, hangs or is missing.
#include "board_core/backdrop_launcher.h"

#include "test_support/programs.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace qlkb;

namespace {

// The time limit of renderers that are to end by themselves: far above what they take, also on a loaded
// machine, so that only the test of the limit sees it.
constexpr int kRendererLimitMs = 60000;
// The longest wait for a report.
constexpr int kRunWaitMs = kRendererLimitMs + 30000;

} // namespace

class TestBackdropLauncher : public QObject
{
    Q_OBJECT
private:
    QString script(const QTemporaryDir &dir, const QByteArray &body)
    {
        const QString path = dir.filePath(QStringLiteral("BoardBackdrop"));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            return {};
        file.write("#!/bin/sh\n" + body);
        file.close();
        file.setPermissions(file.permissions() | QFileDevice::ExeOwner);
        return path;
    }

    // What one run reported, or what went wrong with the reports.
    struct Report
    {
        QString problem; // empty when the run brought exactly one report, after start() returned
        bool written = false;
        QString message;
    };
    static Report trouble(const QString &problem) { return Report{problem, false, QString()}; }

    // Runs the launcher and returns its report. Then a second run on the same launcher, of a renderer that
    // ends well at once, must bring exactly one more report, its own: a second report of the first run
    // would have come before it.
    Report run(board::BackdropLauncher &launcher, const QString &program)
    {
        QSignalSpy finished(&launcher, &board::BackdropLauncher::finished);
        launcher.start(program);
        // Never inside start(): the caller's own state is settled first.
        if (!finished.isEmpty())
            return trouble(QStringLiteral("reported inside start()"));
        if (!finished.wait(kRunWaitMs))
            return trouble(QStringLiteral("no report within %1 ms").arg(kRunWaitMs));
        const Report report{QString(), finished.first().value(0).toBool(),
                            finished.first().value(1).toString()};

        QTemporaryDir nextDir;
        const int timeLimit = launcher.timeLimit();
        launcher.setTimeLimit(kRendererLimitMs);
        launcher.start(script(nextDir, "exit 0\n"));
        const bool nextEnded = QTest::qWaitFor([&] { return !launcher.running(); }, kRunWaitMs);
        launcher.setTimeLimit(timeLimit);
        if (!nextEnded)
            return trouble(QStringLiteral("the next run did not end within %1 ms").arg(kRunWaitMs));
        if (finished.size() != 2)
            return trouble(QStringLiteral("%1 reports for two runs").arg(finished.size()));
        if (!finished.at(1).value(0).toBool())
            return trouble(QStringLiteral("the next run failed: ") + finished.at(1).value(1).toString());
        return report;
    }

    // The live processes this test process started.
    static QStringList liveChildren()
    {
        QStringList children;
        const QString self = QString::number(QCoreApplication::applicationPid());
        for (const QString &pid :
             QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
            if (!stat.open(QIODevice::ReadOnly))
                continue;
            // pid (comm) state ppid ...: the command may hold spaces and parentheses, the rest follows the
            // last ')'.
            const QByteArray line = stat.readAll();
            const QList<QByteArray> rest = line.mid(line.lastIndexOf(')') + 2).split(' ');
            if (rest.size() > 1 && rest.at(1) == self.toLatin1() && rest.at(0) != "Z")
                children << pid;
        }
        return children;
    }

private slots:
    void realRendererWritesTheBitmapIntoItsFolder()
    {
        QTemporaryDir dir;
        const QString program = board::backdropProgram(dir.path() + u'/');
        QVERIFY(QFile::copy(test::programPath(QStringLiteral("BoardBackdrop")), program));
        QFile ini(dir.filePath(QStringLiteral("QLBillboard.ini")));
        QVERIFY(ini.open(QIODevice::WriteOnly));
        ini.write(
            "[system]\r\nGrid_width=300\r\nGrid_Height=200\r\npanel_color1=255\r\npanel_color2=255\r\n");
        ini.close();

        board::BackdropLauncher launcher;
        launcher.setTimeLimit(kRendererLimitMs);
        const Report report = run(launcher, program);
        QVERIFY2(report.problem.isEmpty(), qPrintable(report.problem));
        QVERIFY2(report.written, qPrintable(report.message));
        QVERIFY(!launcher.running());
        const QImage bitmap(dir.filePath(QStringLiteral("ChartGridBack.bmp")));
        QCOMPARE(bitmap.size(), QSize(300, 200));
        QCOMPARE(QColor(bitmap.pixel(150, 100)), QColor(Qt::red));
    }

    void failingRendererIsReportedWithItsReason()
    {
        QTemporaryDir dir;
        board::BackdropLauncher launcher;
        launcher.setTimeLimit(kRendererLimitMs);
        const Report report = run(launcher, script(dir, "echo 'grid rectangle is empty' >&2\nexit 1\n"));
        QVERIFY2(report.problem.isEmpty(), qPrintable(report.problem));
        QVERIFY(!report.written);
        QVERIFY2(report.message.contains(QStringLiteral("grid rectangle is empty")),
                 qPrintable(report.message));
    }

    void missingRendererIsReportedAfterStartReturns()
    {
        QTemporaryDir dir;
        board::BackdropLauncher launcher;
        const Report report = run(launcher, board::backdropProgram(dir.path() + u'/'));
        QVERIFY2(report.problem.isEmpty(), qPrintable(report.problem));
        QVERIFY(!report.written);
        QVERIFY2(report.message.contains(QStringLiteral("could not be started")), qPrintable(report.message));
        QVERIFY(!launcher.running());
    }

    void hangingRendererIsStoppedAtTheTimeLimit()
    {
        QTemporaryDir dir;
        board::BackdropLauncher launcher;
        launcher.setTimeLimit(500);
        // The renderer would sleep far beyond the wait for the report: only the limit can end it in time.
        const Report report = run(launcher, script(dir, "exec sleep 600\n"));
        QVERIFY2(report.problem.isEmpty(), qPrintable(report.problem));
        QVERIFY(!report.written);
        QVERIFY2(report.message.contains(QStringLiteral("did not end")), qPrintable(report.message));
        // The renderer is gone, not left running behind the board (the runs of this test are its only
        // children).
        QTRY_VERIFY2_WITH_TIMEOUT(liveChildren().isEmpty(), qPrintable(liveChildren().join(u' ')), 30000);
    }
};

QTEST_GUILESS_MAIN(TestBackdropLauncher)
#include "test_backdrop_launcher.moc"
