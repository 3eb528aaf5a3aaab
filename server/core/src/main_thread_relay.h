#pragma once
#include "server_events.h"

#include <functional>
#include <map>
#include <mutex>
#include <vector>

namespace qlkb::server {

// Carries what the network thread reports to the main thread. There, in the same order, it keeps the list
// of clients as the signals have told them and emits BoardServer's signals. The ServerEvents calls come on
// the network thread and only queue; the rest is the main thread's.
class MainThreadRelay : public ServerEvents
{
public:
    explicit MainThreadRelay(BoardServer *server) : m_server(server) {}

    void stateChanged(ServerState state, const QString &reason) override;
    void clientConnected(const ClientInfo &client) override;
    void clientLoggedIn(const ClientInfo &client) override;
    void clientDisconnected(const ClientInfo &client) override;

    // ---- main thread
    // Emits what was reported so far (a queued call does it too, once something waits).
    void deliver();
    // Drops what waits undelivered: the server goes.
    void discard();
    // The clients connected as the signals so far have told them, by handle (which is accept order).
    const std::map<quint64, ClientInfo> &clients() const { return m_clients; }

private:
    void queue(std::function<void()> notice);

    BoardServer *m_server;
    std::map<quint64, ClientInfo> m_clients; // main thread
    std::mutex m_mutex;
    std::vector<std::function<void()>> m_waiting; // under m_mutex
};

} // namespace qlkb::server
