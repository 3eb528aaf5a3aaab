#include "server_core/board_server.h"

#include "main_thread_relay.h"
#include "network_loop.h"
#include "network_side.h"
#include "server_log.h"

namespace qlkb::server {

// The server's parts by thread: the NetworkSide runs on the loop's thread; what it reports reaches the main
// thread through the MainThreadRelay. This object is the main thread's: it starts and stops the network side
// and keeps what the start told.
class BoardServerPrivate
{
public:
    explicit BoardServerPrivate(BoardServer *server) : relay(server), network(loop, log, relay) {}
    ~BoardServerPrivate() { shutDown(); }

    bool start(const ServerConfig &config)
    {
        if (listening)
            return true;
        shownConfig = config;
        log.setRequestLogging(config.requestLogging);
        loop.runAndWait([&] {
            listening = network.start(config);
            port = network.port();
            sessionCount = network.sessionCount();
        });
        relay.deliver();
        return listening;
    }

    void stop()
    {
        if (!listening)
            return;
        loop.runAndWait([this] { network.stop(); });
        listening = false;
        port = 0;
        relay.deliver();
    }

    // Ends the network thread for good (the server goes).
    void shutDown()
    {
        stop();
        loop.stop();
        // What the network thread still reported is of no use now.
        relay.discard();
    }

    NetworkLoop loop; // first: what the sessions post to outlives them
    MainThreadRelay relay;
    ServerLog log;
    NetworkSide network;
    ServerConfig shownConfig;
    bool listening = false;
    quint16 port = 0;
    int sessionCount = 0;
};

BoardServer::BoardServer(QObject *parent) : QObject(parent), d(std::make_unique<BoardServerPrivate>(this))
{
    qRegisterMetaType<qlkb::server::ClientInfo>();
    qRegisterMetaType<qlkb::server::ServerState>();
}

BoardServer::~BoardServer()
{
    d->shutDown();
}

bool BoardServer::start(const ServerConfig &config)
{
    return d->start(config);
}

void BoardServer::stop()
{
    d->stop();
}

ServerState BoardServer::state() const
{
    return d->listening ? ServerState::Listening : ServerState::Stopped;
}

quint16 BoardServer::serverPort() const
{
    return d->port;
}

int BoardServer::sessionCount() const
{
    return d->sessionCount;
}

const ServerConfig &BoardServer::config() const
{
    return d->shownConfig;
}

void BoardServer::setRequestLogging(bool on)
{
    d->shownConfig.requestLogging = on;
    d->log.setRequestLogging(on);
}

QList<ClientInfo> BoardServer::clients() const
{
    QList<ClientInfo> out;
    for (const auto &[handle, info] : d->relay.clients())
        out.append(info);
    return out;
}

int BoardServer::clientCount() const
{
    return int(d->relay.clients().size());
}

} // namespace qlkb::server
