#include "server_core/board_server.h"

#include "board_server_private.h"

namespace qlkb::server {

BoardServer::BoardServer(QObject *parent) : QObject(parent), d(std::make_unique<BoardServerPrivate>(this))
{
    qRegisterMetaType<qlkb::server::ClientInfo>();
    qRegisterMetaType<qlkb::server::ServerState>();
}

BoardServer::~BoardServer()
{
    d->shutDownFromMain();
}

bool BoardServer::start(const ServerConfig &config)
{
    return d->startFromMain(config);
}

void BoardServer::stop()
{
    d->stopFromMain();
}

ServerState BoardServer::state() const
{
    return d->listening ? ServerState::Listening : ServerState::Stopped;
}

quint16 BoardServer::serverPort() const
{
    return d->shownPort;
}

int BoardServer::sessionCount() const
{
    return d->shownSessionCount;
}

const ServerConfig &BoardServer::config() const
{
    return d->shownConfig;
}

void BoardServer::setRequestLogging(bool on)
{
    d->setRequestLogging(on);
}

void BoardServer::setLineWriter(std::function<void(const QString &line)> writer)
{
    d->lineWriter = std::move(writer);
}

QList<ClientInfo> BoardServer::clients() const
{
    QList<ClientInfo> out;
    for (const auto &[handle, info] : d->shownClients)
        out.append(info);
    return out;
}

int BoardServer::clientCount() const
{
    return int(d->shownClients.size());
}

} // namespace qlkb::server
