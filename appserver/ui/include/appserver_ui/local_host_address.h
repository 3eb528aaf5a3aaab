#pragma once

#include <QHostAddress>
#include <QList>
#include <QString>

namespace qlkb::appserver {

// The address shown when the host has none to show.
inline constexpr const char *kLoopbackAddress = "127.0.0.1";

// The first IPv4 address of the list in dotted form; "127.0.0.1" when it holds none.
QString firstIpv4Address(const QList<QHostAddress> &addresses);

// The first IPv4 address the host's own name resolves to; "127.0.0.1" when the name does not resolve or
// gives no IPv4 address. Blocks while the name is looked up.
QString localHostAddress();

} // namespace qlkb::appserver
