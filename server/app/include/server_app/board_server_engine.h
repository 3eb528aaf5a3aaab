#pragma once

#include "server_app/server_control.h"

#include <QObject>

namespace qlkb::server {

class BoardServer;

// The control logic's engine over the board server. Main thread only; `server` outlives it.
class BoardServerEngine : public QObject, public ServerEngine
{
    Q_OBJECT
public:
    // `port` 0: 9009, or $QLKB_SERVER_PORT when set. A QLKB_SERVER_PORT that holds no port number makes
    // every start fail with the reason as lastError() and a line in the server's log, as the service mode
    // refuses it.
    explicit BoardServerEngine(BoardServer &server, quint16 port = 0, QObject *parent = nullptr);

    bool start(const ServerStartOptions &options) override;
    QString lastError() const override { return m_lastError; }
    QString testConnection(const QString &connectionString) override;
    void stop() override;
    bool isRunning() const override;
    int databaseSessions() const override;
    int connectionCount() const override;
    void setRequestLogging(bool on) override;

    quint16 port() const { return m_port; }

private:
    BoardServer &m_server;
    quint16 m_port;
    QString m_portError;
    QString m_lastError;
};

} // namespace qlkb::server
