#pragma once

#include "server_app/startup.h"

#include <QLoggingCategory>
#include <QString>

namespace qlkb::server {

class BoardServer;
class ServerApplication;
class ServerDesktop;

// "qlkb.server.program": what the program says about itself outside the server's log (a second start, a
// failed start, a single-instance guard that cannot work). QLKBServer's main routes it to stderr.
Q_DECLARE_LOGGING_CATEGORY(lcServerProgram)

// One message of the program about itself, text as it is.
void writeProgramMessage(const QString &text);

// Feeds the desktop's user lists from the board server's signals (its log lines reach the desktop by
// their category).
void attachBoardServer(ServerDesktop &desktop, BoardServer &server);

// How long the error boxes of the start-up (second start, failed automatic start) stay up at most, in ms
// ($QLKB_NOTICE_TIMEOUT_MS overrides it).
int alreadyRunningTimeout();

// INSTALL / UNINSTALL: writes or removes the systemd unit for `programPath`, run in the current folder,
// and tells the operator the outcome on the console. The exit code: 0 done, 1 refused or failed.
int runInstallSwitch(const StartupSwitches &switches, const QString &serviceName, const QString &programPath);

// Shown when the server already runs: "The Service is already running" in a box titled
// "AstaServiceShell" (also on stderr). The box closes itself after `timeoutMs` so that a stray second
// start never stays behind on an unattended machine.
void showAlreadyRunning(int timeoutMs);

// Desktop mode after the single-instance check: the control window and tray around `server`, the
// automatic start, then the event loop. An automatic start that fails is shown in an error box (closed
// by itself after alreadyRunningTimeout(), and written to stderr) and ends the program; later errors of
// event handlers go to the log. Returns the exit code.
int runDesktop(ServerApplication &app, BoardServer &server, const StartupSwitches &switches,
               const QString &serviceName);

} // namespace qlkb::server
