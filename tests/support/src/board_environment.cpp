/*
 * Exports the environment that test boards inherit, in a fixed order: XDG_CONFIG_HOME before the
 * server starts, so the server inherits it too, and the port variable only after the start
 * succeeds.
 */
#include "test_support/board_environment.h"

#include "net/port_override.h"
#include "server_process.h"

namespace qlkb::test {

bool BoardEnvironment::startServer(ServerProcess &server)
{
    if (!m_configFolder.isValid()) {
        m_error = QStringLiteral("no configuration folder: ") + m_configFolder.errorString();
        return false;
    }
    qputenv("XDG_CONFIG_HOME", m_configFolder.path().toUtf8());
    if (!server.start()) {
        m_error = server.error();
        return false;
    }
    qputenv(net::kPortVariable, QByteArray::number(server.port()));
    return true;
}

} // namespace qlkb::test
