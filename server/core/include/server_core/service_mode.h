#pragma once
#include <QString>

namespace qlkb::server {

// Service mode's database: the board database in the working folder.
inline constexpr char kServiceConnectionString[] = "Provider=SQLite;Data Source=QLBillboard.db";
inline constexpr int kServiceSessions = 3;
// Environment variable that sets service mode's session count instead (tests run one session).
inline constexpr char kSessionsVariable[] = "QLKB_SERVER_SESSIONS";

// Runs the server headless until SIGTERM or SIGINT: serves at once on the board database in the
// working folder with 3 sessions (or QLKB_SERVER_SESSIONS) on port 9009 (or QLKB_SERVER_PORT), request
// logging on, every log line to stderr. Needs a QCoreApplication. Returns the process exit code: 0 after
// a clean stop, 1 when the server could not start (a bad QLKB_SERVER_PORT or QLKB_SERVER_SESSIONS
// included).
int runServiceMode();

} // namespace qlkb::server
