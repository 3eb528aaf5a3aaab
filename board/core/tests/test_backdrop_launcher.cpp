// The hand-off to the background renderer: the real BoardBackdrop in a board folder of its own, and small
// scripts standing in for a renderer that fails, hangs or is missing.
#include "board_core/backdrop_launcher.h"

#include "test_support/programs.h"

#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace qlkb;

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

    // Runs the launcher and returns the finished() arguments.
    QList<QVariant> run(board::BackdropLauncher &launcher, const QString &program, int waitMs = 30000)
    {
        QSignalSpy finished(&launcher, &board::BackdropLauncher::finished);
        launcher.start(program);
        // Never inside start(): the caller's own state is settled first.
        if (!finished.isEmpty())
            return {QStringLiteral("reported inside start()")};
        if (!finished.wait(waitMs))
            return {};
        QTest::qWait(50); // no second report
        return finished.size() == 1 ? finished.first() : QList<QVariant>{QStringLiteral("reported twice")};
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
        const QList<QVariant> outcome = run(launcher, program);
        QCOMPARE(outcome.value(0).toBool(), true);
        QVERIFY(!launcher.running());
        const QImage bitmap(dir.filePath(QStringLiteral("ChartGridBack.bmp")));
        QCOMPARE(bitmap.size(), QSize(300, 200));
        QCOMPARE(QColor(bitmap.pixel(150, 100)), QColor(Qt::red));
    }

    void failingRendererIsReportedWithItsReason()
    {
        QTemporaryDir dir;
        board::BackdropLauncher launcher;
        const QList<QVariant> outcome =
            run(launcher, script(dir, "echo 'grid rectangle is empty' >&2\nexit 1\n"));
        QCOMPARE(outcome.value(0).toBool(), false);
        QVERIFY2(outcome.value(1).toString().contains(QStringLiteral("grid rectangle is empty")),
                 qPrintable(outcome.value(1).toString()));
    }

    void missingRendererIsReportedAfterStartReturns()
    {
        QTemporaryDir dir;
        board::BackdropLauncher launcher;
        const QList<QVariant> outcome = run(launcher, board::backdropProgram(dir.path() + u'/'));
        QCOMPARE(outcome.value(0).toBool(), false);
        QVERIFY2(outcome.value(1).toString().contains(QStringLiteral("could not be started")),
                 qPrintable(outcome.value(1).toString()));
        QVERIFY(!launcher.running());
    }

    void hangingRendererIsStoppedAtTheTimeLimit()
    {
        QTemporaryDir dir;
        const QString pidFile = dir.filePath(QStringLiteral("pid"));
        board::BackdropLauncher launcher;
        launcher.setTimeLimit(500);
        QElapsedTimer clock;
        clock.start();
        const QList<QVariant> outcome =
            run(launcher, script(dir, "echo $$ > '" + pidFile.toUtf8() + "'\nexec sleep 60\n"), 10000);
        QCOMPARE(outcome.value(0).toBool(), false);
        QVERIFY(clock.elapsed() < 10000);
        QVERIFY2(outcome.value(1).toString().contains(QStringLiteral("did not end")),
                 qPrintable(outcome.value(1).toString()));
        // The renderer is gone, not left running behind the board.
        QFile pid(pidFile);
        QVERIFY(pid.open(QIODevice::ReadOnly));
        const QByteArray id = pid.readAll().trimmed();
        const auto alive = [id] {
            QFile stat(QStringLiteral("/proc/%1/stat").arg(QString::fromLatin1(id)));
            return stat.open(QIODevice::ReadOnly) && !stat.readAll().contains(") Z ");
        };
        QTRY_VERIFY_WITH_TIMEOUT(!alive(), 5000);

        // The launcher takes the next run.
        const QList<QVariant> next = run(launcher, script(dir, "exit 0\n"));
        QCOMPARE(next.value(0).toBool(), true);
    }
};

QTEST_GUILESS_MAIN(TestBackdropLauncher)
#include "test_backdrop_launcher.moc"
