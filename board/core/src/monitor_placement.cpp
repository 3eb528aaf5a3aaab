/*
 * Computes where the board window goes when it is switched to another monitor, chosen by a numeric
 * method, and parses the text of the shortcut for that switch. A placement is produced only when
 * there are at least two monitors and the target index exists.
 */
#include "board_core/monitor_placement.h"

#include <algorithm>

namespace qlkb::board {

namespace {

QRect centredOn(const QRect &monitor, QRect window)
{
    window.moveTo(monitor.left() + (monitor.width() - window.width()) / 2,
                  monitor.top() + (monitor.height() - window.height()) / 2);
    return window;
}

// The nearest position where the window lies wholly on the monitor; a window larger than the monitor
// keeps its top-left corner on it.
QRect movedOnto(const QRect &monitor, QRect window)
{
    // QRect's right and bottom edges are inclusive, hence the +1. E.g. on a monitor spanning
    // 0..1919, an 800-wide window at left 1500 moves to min(1500, 1120) = 1120.
    const int left = std::max(monitor.left(), std::min(window.left(), monitor.right() + 1 - window.width()));
    const int top = std::max(monitor.top(), std::min(window.top(), monitor.bottom() + 1 - window.height()));
    window.moveTo(left, top);
    return window;
}

} // namespace

std::optional<QRect> placeOnMonitor(int method, int target, const MonitorLayout &layout, QRect window,
                                    bool coversScreen)
{
    if (layout.monitors.size() < 2 || target < 0 || target >= layout.monitors.size())
        return std::nullopt;
    const QRect &monitor = layout.monitors.at(target);
    switch (static_cast<SwitchMethod>(method)) {
    case SwitchMethod::Centre:
        return centredOn(monitor, window);
    case SwitchMethod::MoveOnto:
        return coversScreen ? monitor : movedOnto(monitor, window);
    case SwitchMethod::SecondOrFirst:
        // Target 1 fills that monitor; any other target gets the primary monitor's size at the
        // origin.
        return target == 1 ? monitor : QRect(QPoint(0, 0), layout.primary.size());
    }
    // A method number outside the enum gives no placement.
    return std::nullopt;
}

QKeySequence switchMonitorShortcut(const QString &text)
{
    const QKeySequence keys = QKeySequence::fromString(text.trimmed(), QKeySequence::PortableText);
    // Only a single key combination is accepted; an empty, unknown or multi-step sequence gives an
    // empty QKeySequence.
    if (keys.count() != 1 || keys[0].key() == Qt::Key_unknown || keys[0].key() == 0)
        return {};
    return keys;
}

} // namespace qlkb::board
