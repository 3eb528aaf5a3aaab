#pragma once
#include <QString>
#include <QStringList>

#include <optional>

namespace qlkb::server {

// Environment variable that overrides the server's port in both modes (tests pick free ports with it).
inline constexpr char kPortVariable[] = "QLKB_SERVER_PORT";
inline constexpr quint16 kDefaultPort = 9009;

// The port a QLKB_SERVER_PORT value asks for: kDefaultPort when the value is empty or blank, the
// number when it is a port 1..65535 in decimal digits (blanks around it allowed). Anything else gives
// nullopt and, when `error` is set, the line that tells the operator why the server does not start.
std::optional<quint16> parsePortOverride(const QString &value, QString *error = nullptr);
// parsePortOverride() on this process's QLKB_SERVER_PORT.
std::optional<quint16> portFromEnvironment(QString *error = nullptr);
// Service mode's database: the board database in the working folder.
inline constexpr char kServiceConnectionString[] = "Provider=SQLite;Data Source=QLBillboard.db";
inline constexpr int kServiceSessions = 3;

// True when one of the arguments after the program name is "-service" (letter case ignored).
bool hasServiceSwitch(const QStringList &arguments);

// Runs the server headless until SIGTERM or SIGINT: serves at once on the board database in the
// working folder with 3 sessions on port 9009 (or QLKB_SERVER_PORT), request logging on, every log line
// to stderr. Needs a QCoreApplication. Returns the process exit code: 0 after a clean stop, 1 when
// the server could not start (a bad QLKB_SERVER_PORT included).
int runServiceMode();

} // namespace qlkb::server
