#pragma once

#include <QString>
#include <QStringList>

namespace qlkb::server {

// The service name: the program file's name without its extension ("/opt/board.v2/QLKBServer" gives
// "QLKBServer"). It names the single-instance lock, the settings file and the systemd unit.
QString serviceNameFromProgram(const QString &programPath);

// The command-line words the server acts on. `install`, `uninstall` and `service` are switches: the
// whole parameter is the word preceded by "-", "/" or "\", any letter case. `clearSettings` is set by
// any parameter that holds "ClearReg" anywhere, any letter case.
struct StartupSwitches
{
    bool install = false;
    bool uninstall = false;
    bool service = false;
    bool clearSettings = false;

    bool installSwitchGiven() const { return install || uninstall; }
    // Headless mode: the service switch or an install switch.
    bool serviceMode() const { return service || installSwitchGiven(); }
};

// Parameters longer than this are never a switch; they can still carry ClearReg.
inline constexpr qsizetype kMaxSwitchLength = 64;

// `arguments` are the parameters without the program path.
StartupSwitches parseSwitches(const QStringList &arguments);

} // namespace qlkb::server
