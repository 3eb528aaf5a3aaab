// The board window on a PC with two monitors (the offscreen platform given two screens): the
// SwitchMonitor hot key sends it from one monitor to the other.
#include "board_app/board_application.h"

#include "test_support/offscreen_screens.h"
#include "test_support/waits.h"

#include <QScreen>
#include <QTest>

using namespace qlkb::board;

class TestBoardMonitors : public QObject
{
    Q_OBJECT
private slots:
    void switchMonitorKeyAlternatesTheMonitors()
    {
        QCOMPARE(QGuiApplication::screens().size(), 2);
        BoardApplication app;
        BoardWindow &window = app.window();
        window.coverPrimaryScreen();
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window, qlkb::test::kWaitMs));
        QCOMPARE(app.targetMonitor(), 1);

        // The default method centres the full-screen board on the target, keeping its size.
        QTest::keyClick(&window, Qt::Key_F10);
        QCOMPARE(app.targetMonitor(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(window.geometry(), QRect(0, 0, 1920, 1080), qlkb::test::kWaitMs);
        QTest::keyClick(&window, Qt::Key_F10);
        QCOMPARE(app.targetMonitor(), 1);
        QTRY_COMPARE_WITH_TIMEOUT(window.geometry(),
                                  QRect(1920 + (1280 - 1920) / 2, (1024 - 1080) / 2, 1920, 1080),
                                  qlkb::test::kWaitMs);
    }
};

int main(int argc, char **argv)
{
    // Two monitors side by side: 1920 x 1080 (primary) and 1280 x 1024 to its right.
    return qlkb::test::runOnOffscreenScreens<TestBoardMonitors>(
        argc, argv, R"([{"name": "one", "x": 0, "y": 0, "width": 1920, "height": 1080},
                        {"name": "two", "x": 1920, "y": 0, "width": 1280, "height": 1024}])");
}

#include "test_board_monitors.moc"
