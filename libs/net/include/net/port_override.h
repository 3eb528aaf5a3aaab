#pragma once
#include <QString>

#include <optional>

namespace qlkb::net {

// Environment variable that overrides the data server's port, for the server and the board alike
// (tests pick free ports with it).
inline constexpr char kPortVariable[] = "QLKB_SERVER_PORT";
inline constexpr quint16 kDefaultPort = 9009;

// The port a QLKB_SERVER_PORT value asks for: kDefaultPort when the value is empty or blank, the
// number when it is a port 1..65535 in decimal digits (blanks around it allowed). Anything else gives
// nullopt and, when `error` is set, the line that tells the operator why the program does not start.
std::optional<quint16> parsePortOverride(const QString &value, QString *error = nullptr);
// parsePortOverride() on this process's QLKB_SERVER_PORT.
std::optional<quint16> portFromEnvironment(QString *error = nullptr);

} // namespace qlkb::net
