#pragma once
#include <QString>

namespace qlkb::server {

// The login verdict of the board session: "ShowClient" with the board password (any user name),
// "AdminClient" with user "admin" and the administration password; everything else is refused.
// Exact, case-sensitive comparisons of whole strings.
bool loginAccepted(const QString &applicationName, const QString &userName, const QString &password);

} // namespace qlkb::server
