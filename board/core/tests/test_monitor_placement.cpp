/*
 * Checks placeOnMonitor, which computes where a window goes on a chosen monitor by one of three
 * numbered methods, and switchMonitorShortcut, which reads the stored hot-key text. An empty
 * optional means the window is left where it is. That happens for an unknown method, a target
 * outside the monitor list, or a layout with fewer than two monitors.
 */
#include "board_core/monitor_placement.h"

#include <gtest/gtest.h>

using namespace qlkb::board;

namespace {

// A 1920 x 1080 primary screen with a 1280 x 1024 monitor to its right.
const MonitorLayout twoMonitors{{QRect(0, 0, 1920, 1080), QRect(1920, 0, 1280, 1024)},
                                QRect(0, 0, 1920, 1080)};

// One placement: method number, monitor index, the window's current rectangle, whether it covers
// its screen, and the rectangle expected.
struct Case
{
    const char *what;
    int method;
    int target;
    QRect window;
    bool coversScreen;
    std::optional<QRect> expected;
};

} // namespace

TEST(MonitorPlacement, EachMethodOnTwoMonitors)
{
    const QRect board(0, 0, 1920, 1080);
    // Method 1 centres the window at its own size: x = 1920 + (1280 - 1920) / 2 = 1600 and y =
    // (1024 - 1080) / 2 = -28. Method 2 fills the monitor for a window that covers its screen.
    // Otherwise it moves the window just enough onto the monitor, the bottom 1500 coming up to
    // 1024, so the top is 1024 - 600 = 424. Method 3 covers the target.
    const Case cases[] = {
        {"centre keeps the size, may overhang", 1, 1, board, true,
         QRect(1920 + (1280 - 1920) / 2, -28, 1920, 1080)},
        {"centre on the first monitor", 1, 0, QRect(1920, 0, 800, 600), false, QRect(560, 240, 800, 600)},
        {"a full-screen board covers the target", 2, 1, board, true, QRect(1920, 0, 1280, 1024)},
        {"a smaller window is moved wholly onto it", 2, 1, QRect(100, 900, 800, 600), false,
         QRect(1920, 424, 800, 600)},
        {"a window already on it stays", 2, 1, QRect(2000, 10, 800, 600), false, QRect(2000, 10, 800, 600)},
        {"a window larger than the monitor keeps its corner on it", 2, 1, QRect(0, 0, 1920, 1200), false,
         QRect(1920, 0, 1920, 1200)},
        {"third method covers monitor 1", 3, 1, board, true, QRect(1920, 0, 1280, 1024)},
        {"third method, other target: the primary screen", 3, 0, QRect(1920, 0, 1280, 1024), true,
         QRect(0, 0, 1920, 1080)},
        {"unknown method", 4, 1, board, true, std::nullopt},
        {"method 0", 0, 1, board, true, std::nullopt},
        {"target past the last monitor", 1, 2, board, true, std::nullopt},
        {"negative target", 2, -1, board, true, std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(placeOnMonitor(c.method, c.target, twoMonitors, c.window, c.coversScreen), c.expected)
            << c.what;
}

TEST(MonitorPlacement, OneMonitorLeavesTheWindowAlone)
{
    const MonitorLayout one{{QRect(0, 0, 1920, 1080)}, QRect(0, 0, 1920, 1080)};
    for (int method = 1; method <= 3; ++method) {
        EXPECT_EQ(placeOnMonitor(method, 0, one, QRect(0, 0, 1920, 1080), true), std::nullopt);
        EXPECT_EQ(placeOnMonitor(method, 1, one, QRect(0, 0, 1920, 1080), true), std::nullopt);
    }
    EXPECT_EQ(placeOnMonitor(1, 0, MonitorLayout{}, QRect(0, 0, 10, 10), false), std::nullopt);
}

TEST(MonitorPlacement, HotKeyFromItsStoredText)
{
    const struct
    {
        const char *text;
        QKeySequence expected;
    } cases[] = {
        {"F10", QKeySequence(Qt::Key_F10)},
        {"Ctrl+F10", QKeySequence(Qt::CTRL | Qt::Key_F10)},
        {" Shift+Ctrl+F9 ", QKeySequence(Qt::SHIFT | Qt::CTRL | Qt::Key_F9)},
        {"", QKeySequence()},
        {"NoSuchKey", QKeySequence()},
        {"Ctrl+", QKeySequence()},
        {"F10, F11", QKeySequence()},
    };
    // Surrounding blanks are ignored. Empty, unknown or incomplete text, or more than one key,
    // gives an empty sequence.
    for (const auto &c : cases)
        EXPECT_EQ(switchMonitorShortcut(QString::fromUtf8(c.text)), c.expected) << c.text;
}
