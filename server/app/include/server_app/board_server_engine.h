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
    // `port` 0: 9009, or $QLKB_SERVER_PORT when that holds a port number.
    explicit BoardServerEngine(BoardServer &server, quint16 port = 0, QObject *parent = nullptr);

    bool start(const ServerStartOptions &options) override;
    QString lastError() const override { return lastError_; }
    QString testConnection(const QString &connectionString) override;
    void stop() override;
    bool isRunning() const override;
    int databaseSessions() const override;
    int connectionCount() const override;
    void setRequestLogging(bool on) override;

    quint16 port() const { return port_; }

private:
    BoardServer &server_;
    quint16 port_;
    QString lastError_;
};

} // namespace qlkb::server
