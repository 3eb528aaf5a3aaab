#include "server_app/board_server_engine.h"

#include "db/Database.h"
#include "net/PortOverride.h"
#include "server_core/BoardServer.h"

namespace qlkb::server {

BoardServerEngine::BoardServerEngine(BoardServer &server, quint16 port, QObject *parent)
    : QObject(parent), server_(server), port_(port)
{
    if (port_ == 0)
        port_ = net::portFromEnvironment(&portError_).value_or(0);
    connect(&server_, &BoardServer::stateChanged, this, [this](ServerState state, const QString &reason) {
        if (state == ServerState::Stopped)
            lastError_ = reason;
    });
}

bool BoardServerEngine::start(const ServerStartOptions &options)
{
    if (!portError_.isEmpty()) {
        lastError_ = portError_;
        emit logLine(portError_);
        return false;
    }
    ServerConfig config;
    config.port = port_;
    config.sessionCount = options.databaseSessions;
    config.connectionString = options.connectionString;
    config.requestLogging = options.requestLogging;
    lastError_.clear();
    return server_.start(config);
}

QString BoardServerEngine::testConnection(const QString &connectionString)
{
    db::DbError error(db::ErrorKind::Engine, {});
    if (db::Database::tryOpen(connectionString.toStdString(), &error))
        return {};
    return QString::fromStdString(error.message());
}

void BoardServerEngine::stop()
{
    server_.stop();
}

bool BoardServerEngine::isRunning() const
{
    return server_.isListening();
}

int BoardServerEngine::databaseSessions() const
{
    return server_.sessionCount();
}

int BoardServerEngine::connectionCount() const
{
    return server_.clientCount();
}

void BoardServerEngine::setRequestLogging(bool on)
{
    server_.setRequestLogging(on);
}

} // namespace qlkb::server
