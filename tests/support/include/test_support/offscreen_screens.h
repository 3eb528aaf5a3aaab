#pragma once
// Monitors for the offscreen platform, for tests of what happens on a PC with several of them.

#include <QApplication>
#include <QByteArray>
#include <QString>
#include <QTemporaryDir>
#include <QTest>

namespace qlkb::test {

// Writes `screens` (a JSON array of {"name", "x", "y", "width", "height"}) as the offscreen platform's
// configuration into the folder `dir` and selects it; call before the QApplication exists. False when
// the file cannot be written.
bool useOffscreenScreens(const QString &dir, const QByteArray &screens);

// The main of a Qt Test class whose tests need those monitors.
template <class Test> int runOnOffscreenScreens(int argc, char **argv, const QByteArray &screens)
{
    QTemporaryDir dir;
    if (!dir.isValid() || !useOffscreenScreens(dir.path(), screens))
        return 1;
    QApplication application(argc, argv);
    Test test;
    return QTest::qExec(&test, argc, argv);
}

} // namespace qlkb::test
