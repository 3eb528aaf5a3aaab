// The real BoardBackdrop program, copied into a board folder and run there as the board runs it.
#include "backdrop_core/backdrop.h"
#include "board_paint/bmp.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace qlkb;

namespace {

struct ProgramRun
{
    // Stays -1 when the process crashed or was killed, so a crash never passes as exit code 0 or
    // 1.
    int exitCode = -1;
    QString stderrText;
};

ProgramRun runIn(const QDir &folder)
{
    QProcess process;
    process.setProgram(folder.filePath(QStringLiteral("BoardBackdrop")));
    // The bitmap can only appear in the board folder if the program writes beside itself, not in
    // its working directory.
    process.setWorkingDirectory(QDir::tempPath()); // the program uses its own folder, not the current one
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Offscreen platform so the program starts on machines with no display.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    process.setProcessEnvironment(env);
    process.start();
    // On a timeout the failure is recorded but the result is still returned and checked.
    EXPECT_TRUE(process.waitForFinished(30000));
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromLocal8Bit(process.readAllStandardError())};
}

QDir boardFolder(const QTemporaryDir &dir)
{
    const QDir folder(dir.path());
    const QString program =
        QDir(qEnvironmentVariable("QLKB_BIN_DIR")).filePath(QStringLiteral("BoardBackdrop"));
    EXPECT_TRUE(QFile::copy(program, folder.filePath(QStringLiteral("BoardBackdrop"))))
        << program.toStdString();
    return folder;
}

} // namespace

TEST(BackdropProgram, WritesTheDefaultBitmapIntoItsOwnFolderAndExitsZero)
{
    QTemporaryDir dir;
    const QDir folder = boardFolder(dir);
    const ProgramRun run = runIn(folder);
    EXPECT_EQ(run.exitCode, 0) << run.stderrText.toStdString();
    QString error;
    const QImage bitmap = paint::readBmpFile(folder.filePath(backdrop::kBitmapFileName), &error);
    ASSERT_FALSE(bitmap.isNull()) << error.toStdString();
    EXPECT_EQ(bitmap.size(), QSize(1200, 800));
    // The pixel at the centre of the default bitmap must be the same sky blue that the library
    // test expects everywhere.
    EXPECT_EQ(bitmap.pixel(600, 400), qRgb(166, 202, 240));
}

TEST(BackdropProgram, EmptyGridRectangleExitsNonZeroWithTheReason)
{
    QTemporaryDir dir;
    const QDir folder = boardFolder(dir);
    QFile ini(folder.filePath(backdrop::kSettingsFileName));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write("[system]\nGrid_width=-1200\n");
    ini.close();
    const ProgramRun run = runIn(folder);
    // A negative width must end with exit code 1, the reason on stderr and no bitmap file at all.
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.stderrText.contains(QLatin1String("grid rectangle"))) << run.stderrText.toStdString();
    EXPECT_FALSE(QFile::exists(folder.filePath(backdrop::kBitmapFileName)));
}
