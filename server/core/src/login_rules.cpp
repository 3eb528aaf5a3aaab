#include "server_core/login_rules.h"

#include "wire/passwords.h"

namespace qlkb::server {

bool loginAccepted(const QString &applicationName, const QString &userName, const QString &password)
{
    if (applicationName == QLatin1String(wire::kAdminApplication))
        return userName == QLatin1String(wire::kAdminUser) && password == QLatin1String(wire::kAdminPassword);
    if (applicationName == QLatin1String(wire::kBoardApplication))
        return password == QLatin1String(wire::kBoardPassword);
    return false;
}

} // namespace qlkb::server
