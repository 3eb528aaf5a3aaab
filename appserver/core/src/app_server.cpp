/*
 * Owns a running server: a Private bundle of request throttle, session manager, TCP transport and
 * HTTP transport that start builds and stop tears down under the m_lifetime lock. start listens on
 * both ports before it starts either transport, and it publishes the bundle only when both listens
 * succeed. The port queries and closeConnection take a shared lock and return 0 or do nothing
 * while the server is stopped.
 */
#include "appserver_core/app_server.h"

#include "http_transport.h"
#include "observer_hub.h"
#include "session_manager.h"
#include "tcp_transport.h"

#include "appserver_core/request_throttle.h"

namespace qlkb::appserver {

struct AppServer::Private
{
    // Members are built in declaration order, so throttle and sessions exist before tcp takes
    // references to them. The hook makes each closed session clear its entry in the throttle.
    Private(const AppServerConfig &config, const ObserverHub &observers)
        : throttle(config.throttleWindowSeconds, config.throttleMaxCalls),
          sessions(config.databasePath, observers), tcp(sessions, throttle, observers), http(sessions)
    {
        sessions.setClosedHook([this](const std::string &id) { throttle.sessionClosed(id); });
    }

    RequestThrottle throttle;
    SessionManager sessions;
    TcpTransport tcp;
    HttpTransport http;
};

AppServer::AppServer() : m_observers(std::make_unique<ObserverHub>()) {}

AppServer::~AppServer()
{
    stop();
}

bool AppServer::start(const AppServerConfig &config)
{
    // stop takes m_lifetime itself, so it has to run before the lock is taken here.
    stop();
    std::unique_lock lock(m_lifetime);
    m_error.clear();
    auto p = std::make_unique<Private>(config, *m_observers);
    // If either listen fails, m_error holds the reason, p is destroyed with it, and d stays empty.
    if (!p->tcp.listen(config.tcpPort, &m_error) || !p->http.listen(config.httpPort, &m_error))
        return false;
    p->tcp.start();
    p->http.start();
    d = std::move(p);
    return true;
}

void AppServer::stop()
{
    std::unique_lock lock(m_lifetime);
    if (!d)
        return;
    // Events raised while the server shuts down go nowhere.
    m_observers->set(nullptr);
    d->tcp.stop();
    d->http.stop();
    d->sessions.closeAll();
    d.reset();
}

std::uint16_t AppServer::tcpPort() const
{
    std::shared_lock lock(m_lifetime);
    return d ? d->tcp.port() : 0;
}

std::uint16_t AppServer::httpPort() const
{
    std::shared_lock lock(m_lifetime);
    return d ? d->http.port() : 0;
}

void AppServer::setObserver(std::shared_ptr<qlkb::appserver::ConnectionObserver> observer)
{
    m_observers->set(std::move(observer));
}

void AppServer::closeConnection(std::uint64_t connectionId)
{
    std::shared_lock lock(m_lifetime);
    if (d)
        d->tcp.closeConnection(connectionId);
}

} // namespace qlkb::appserver
