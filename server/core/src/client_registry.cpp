/*
 * Keeps the open clients in a map keyed by an ever-increasing handle, so iteration follows accept
 * order. add() builds a client in place, find() lends a pointer into the map, and take() moves the
 * client out and erases its entry.
 */
#include "client_registry.h"

namespace qlkb::server {

Client &ClientRegistry::add()
{
    // Starts at 1, so handle 0 is never handed out.
    const quint64 handle = m_nextHandle++;
    Client &c = m_clients[handle];
    c.info.handle = handle;
    return c;
}

Client *ClientRegistry::find(quint64 handle)
{
    auto it = m_clients.find(handle);
    return it == m_clients.end() ? nullptr : &it->second;
}

std::optional<Client> ClientRegistry::take(quint64 handle)
{
    auto it = m_clients.find(handle);
    if (it == m_clients.end())
        return std::nullopt;
    // Moved out before erase, because erase destroys the map's copy.
    std::optional<Client> c(std::move(it->second));
    m_clients.erase(it);
    return c;
}

std::vector<quint64> ClientRegistry::handles() const
{
    std::vector<quint64> out;
    for (const auto &[h, c] : m_clients)
        out.push_back(h);
    return out;
}

std::vector<quint64> ClientRegistry::loggedInHandles() const
{
    std::vector<quint64> out;
    for (const auto &[h, c] : m_clients)
        if (c.loggedIn)
            out.push_back(h);
    return out;
}

} // namespace qlkb::server
