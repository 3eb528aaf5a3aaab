#pragma once

#include <QString>
#include <QTemporaryDir>

class ServerProcess;

namespace qlkb::test {

// What the boards a test starts find in their environment, for the test's whole run: a configuration
// folder of the test's own (XDG_CONFIG_HOME; a board remembers its last address there, never in the
// user's folder) and the port of the test's server (QLKB_SERVER_PORT). Both are set in this process's
// environment, which every program the test starts inherits.
class BoardEnvironment
{
public:
    // Points XDG_CONFIG_HOME at the test's folder, starts `server` (which inherits the folder too) and,
    // once it listens, points QLKB_SERVER_PORT at its port. False (and why in error()) when the folder
    // cannot be made or the server does not start.
    bool startServer(ServerProcess &server);
    const QString &error() const { return m_error; }

private:
    QTemporaryDir m_configFolder;
    QString m_error;
};

} // namespace qlkb::test
