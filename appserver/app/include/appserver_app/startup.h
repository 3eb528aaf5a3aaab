#pragma once

#include "appserver_core/app_server.h"

#include <QLoggingCategory>
#include <QString>

#include <optional>

namespace qlkb::appserver {

// "qlkb.appserver": the program's lines for the operator (start-up, refusals); the program routes them
// to stderr, window or not.
Q_DECLARE_LOGGING_CATEGORY(lcAppServerLog)

// One line in lcAppServerLog, text as it is.
void writeAppServerLog(const QString &line);

// Environment variables of the program (docs/MOBILE-API.md, starting the server).
inline constexpr char kTcpPortVariable[] = "QLKB_APPSERVER_TCP_PORT";
inline constexpr char kHttpPortVariable[] = "QLKB_APPSERVER_HTTP_PORT";
inline constexpr char kHeadlessVariable[] = "QLKB_APPSERVER_HEADLESS";
inline constexpr char kThrottleSecondsVariable[] = "QLKB_APPSERVER_THROTTLE_SECONDS";

inline constexpr char kDatabaseFileName[] = "QLBillboard.db";
inline constexpr char kAlreadyRunningText[] = "服务器已经在运行中...";
// The name of the lock that keeps one mobile data server running.
inline constexpr char kInstanceLockName[] = "ZpxKzssgjnl";

// Exit codes: another instance runs; the server could not start (port, bad variable).
inline constexpr int kExitAlreadyRunning = 1;
inline constexpr int kExitCannotServe = 2;

// The database the server opens: QLBillboard.db in `programFolder`, exactly one separator between.
QString databasePathIn(const QString &programFolder);

// The configuration from the environment (`lookup` reads a variable; empty when unset) with the database
// in `programFolder`. nullopt, with the operator's line in *error, for a bad value.
using VariableLookup = QString (*)(const char *name);
std::optional<AppServerConfig> configFromEnvironment(const QString &programFolder, QString *error,
                                                     VariableLookup lookup = nullptr);

// Whether the program runs without a window: QLKB_APPSERVER_HEADLESS is 1, or there is no display
// (neither DISPLAY nor WAYLAND_DISPLAY set, and no Qt platform chosen).
bool headlessMode(VariableLookup lookup = nullptr);

} // namespace qlkb::appserver
