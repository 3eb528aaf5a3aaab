/*
 * Adapts a BoardServer to the engine calls the controller makes. The port is settled once, at
 * construction. Start options become a ServerConfig, and every other call passes straight to the
 * server. The last error is cleared on each start attempt. It is refilled with the reason the
 * server gives whenever it reports Stopped.
 */
#include "server_app/board_server_engine.h"

#include "db/database.h"
#include "net/port_override.h"
#include "server_core/board_server.h"
#include "server_core/log_text.h"

#include <algorithm>

namespace qlkb::server {

BoardServerEngine::BoardServerEngine(BoardServer &server, quint16 port, QObject *parent)
    : QObject(parent), m_server(server), m_port(port)
{
    // A port of 0 falls back to the environment. When that yields no port, m_port stays 0 and the
    // reason is kept in m_portError, which makes every later start fail with that text.
    if (m_port == 0)
        m_port = net::portFromEnvironment(&m_portError).value_or(0);
    connect(&m_server, &BoardServer::stateChanged, this, [this](ServerState state, const QString &reason) {
        // Only a Stopped report carries the reason worth keeping. Other states leave m_lastError
        // as it is.
        if (state == ServerState::Stopped)
            m_lastError = reason;
    });
}

bool BoardServerEngine::start(const ServerStartOptions &options)
{
    if (!m_portError.isEmpty()) {
        m_lastError = m_portError;
        writeServerLog(m_portError); // the board server logs its own failures
        return false;
    }
    ServerConfig config;
    config.port = m_port;
    config.sessionCount = options.databaseSessions;
    config.connectionString = options.connectionString;
    config.requestLogging = options.requestLogging;
    // Limits arrive in seconds and are clamped to 0..kLongestTimeLimitSeconds before conversion to
    // milliseconds. For example, -5 becomes 0 and 30 becomes 30000.
    config.statementTimeLimitMs = std::clamp(options.statementTimeLimit, 0, kLongestTimeLimitSeconds) * 1000;
    config.idleTransactionLimitMs =
        std::clamp(options.idleTransactionLimit, 0, kLongestTimeLimitSeconds) * 1000;
    m_lastError.clear();
    return m_server.start(config);
}

QString BoardServerEngine::testConnection(const QString &connectionString)
{
    db::DbError error(db::ErrorKind::Engine, {});
    // An empty result means the connection string opened. Otherwise the result is the message of
    // the error that tryOpen reported.
    if (db::Database::tryOpen(connectionString.toStdString(), &error))
        return {};
    return QString::fromStdString(error.message());
}

void BoardServerEngine::stop()
{
    m_server.stop();
}

bool BoardServerEngine::isRunning() const
{
    return m_server.isListening();
}

int BoardServerEngine::databaseSessions() const
{
    return m_server.sessionCount();
}

int BoardServerEngine::connectionCount() const
{
    return m_server.clientCount();
}

void BoardServerEngine::setRequestLogging(bool on)
{
    m_server.setRequestLogging(on);
}

} // namespace qlkb::server
