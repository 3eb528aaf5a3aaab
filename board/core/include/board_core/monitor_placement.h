#pragma once
// Which monitor the board window goes to, and where, after each settings load (cbb_SwitchMethod) and on
// the SwitchMonitor hot key. Pure geometry: the caller passes the monitors and applies the result.

#include <QKeySequence>
#include <QList>
#include <QRect>
#include <optional>

namespace qlkb::board {

enum class SwitchMethod {
    Centre = 1,       // centred on the target monitor, keeping its size
    MoveOnto = 2,     // moved wholly onto the target monitor; a window that covers its screen covers that one
    SecondOrFirst = 3 // covers monitor 1 when it is the target, else the primary screen from (0, 0)
};

struct MonitorLayout
{
    QList<QRect> monitors; // in the system's order; index 0 is the first monitor
    QRect primary;
};

// The board's window geometry for `method` (the stored number; others mean no placement) and target
// monitor index `target`. Nothing (keep the window where it is) with fewer than two monitors, an unknown
// method or a target outside the monitors. `coversScreen` is true while the window fills its screen (the
// board's normal state), so a move keeps it filling the screen it lands on.
std::optional<QRect> placeOnMonitor(int method, int target, const MonitorLayout &layout, QRect window,
                                    bool coversScreen);

// The hot key from its stored text ("F10", "Ctrl+F10": key names joined by "+"); empty when the text
// names no single key combination, which leaves the hot key unbound.
QKeySequence switchMonitorShortcut(const QString &text);

// The SwitchMonitor hot key sends the board between the first two monitors.
inline int otherMonitor(int target)
{
    return target == 0 ? 1 : 0;
}

} // namespace qlkb::board
