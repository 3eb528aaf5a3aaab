#include "main_thread_relay.h"

namespace qlkb::server {

void MainThreadRelay::stateChanged(ServerState state, const QString &reason)
{
    queue([this, state, reason] { emit m_server->stateChanged(state, reason); });
}

void MainThreadRelay::clientConnected(const ClientInfo &client)
{
    queue([this, client] {
        m_clients[client.handle] = client;
        emit m_server->clientConnected(client);
    });
}

void MainThreadRelay::clientLoggedIn(const ClientInfo &client)
{
    queue([this, client] {
        m_clients[client.handle] = client;
        emit m_server->clientLoggedIn(client);
    });
}

void MainThreadRelay::clientDisconnected(const ClientInfo &client)
{
    queue([this, client] {
        m_clients.erase(client.handle);
        emit m_server->clientDisconnected(client);
    });
}

void MainThreadRelay::queue(std::function<void()> notice)
{
    bool first = false;
    {
        std::lock_guard lock(m_mutex);
        first = m_waiting.empty();
        m_waiting.push_back(std::move(notice));
    }
    if (first)
        QMetaObject::invokeMethod(
            m_server, [this] { deliver(); }, Qt::QueuedConnection);
}

void MainThreadRelay::deliver()
{
    std::vector<std::function<void()>> notices;
    {
        std::lock_guard lock(m_mutex);
        notices.swap(m_waiting);
    }
    for (const std::function<void()> &notice : notices)
        notice();
}

void MainThreadRelay::discard()
{
    std::lock_guard lock(m_mutex);
    m_waiting.clear();
}

} // namespace qlkb::server
