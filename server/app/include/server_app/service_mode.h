#pragma once
#include <QString>

namespace qlkb::server {

// Service mode's database: the board database in the working folder.
inline constexpr char kServiceConnectionString[] = "Provider=SQLite;Data Source=QLBillboard.db";
inline constexpr int kServiceSessions = 3;
// Environment variable that sets service mode's session count instead (tests run one session).
inline constexpr char kSessionsVariable[] = "QLKB_SERVER_SESSIONS";

// Environment variables that set service mode's statement time limit and idle transaction limit instead,
// in whole seconds (0: none).
inline constexpr char kStatementTimeLimitVariable[] = "QLKB_SERVER_STATEMENT_TIME_LIMIT";
inline constexpr char kIdleTransactionLimitVariable[] = "QLKB_SERVER_IDLE_TRANSACTION_LIMIT";

// Runs the server headless until SIGTERM or SIGINT: serves at once on the board database in the
// working folder with 3 sessions (or QLKB_SERVER_SESSIONS) on port 9009 (or QLKB_SERVER_PORT) and the
// default time limits (or the variables above), request logging on, every log line to stderr. Needs a
// QCoreApplication. Returns the process exit code: 0 after a clean stop, 1 when the server could not
// start (a bad value of one of those variables included).
int runServiceMode();

} // namespace qlkb::server
