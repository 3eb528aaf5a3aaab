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
    d->stop();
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
    return d->listener ? ServerState::Listening : ServerState::Stopped;
}

quint16 BoardServer::serverPort() const
{
    return d->listener ? d->listener->port() : 0;
}

int BoardServer::sessionCount() const
{
    return d->sessionCount;
}

const ServerConfig &BoardServer::config() const
{
    return d->config;
}

void BoardServer::setRequestLogging(bool on)
{
    d->config.requestLogging = on;
}

QList<ClientInfo> BoardServer::clients() const
{
    return d->clients.infos();
}

int BoardServer::clientCount() const
{
    return d->clients.count();
}

} // namespace qlkb::server
