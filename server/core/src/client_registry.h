#pragma once
#include "client_connection.h"
#include "client_flow.h"
#include "server_core/board_server.h"

#include "wire/messages.h"

#include <chrono>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace qlkb::server {

// One connection and what the server keeps for it.
struct Client
{
    ClientInfo info;
    std::shared_ptr<ClientConnection> connection;
    bool loggedIn = false;
    std::deque<wire::Message> queue;                        // requests waiting for a session
    bool running = false;                                   // a request of it is on a session
    quint64 pinned = 0;                                     // session holding this client's transaction
    quint64 own = 0;                                        // one-session-per-client mode
    bool inTransaction = false;                             // its last request left a transaction open
    std::chrono::steady_clock::time_point lastRequestEnded; // of its last request
    std::shared_ptr<ClientFlow> flow = std::make_shared<ClientFlow>();
    std::optional<qint64> lastInsertId;
    // When the socket last wrote something or went from empty to holding answers (ms of the server's
    // clock): a client whose answers wait longer than the stall limit without progress is dropped.
    qint64 lastWriteProgress = 0;
    qint64 countedBacklog = 0; // its unread bytes as the slow-reader watch last counted them
};

// The open connections by handle, in accept order. Handles are never reused. Network thread only.
class ClientRegistry
{
public:
    // A new client with the next handle.
    Client &add();
    Client *find(quint64 handle);
    // Removes the client and hands it over.
    std::optional<Client> take(quint64 handle);

    const std::map<quint64, Client> &all() const { return m_clients; }
    std::vector<quint64> handles() const;
    std::vector<quint64> loggedInHandles() const;
    int count() const { return int(m_clients.size()); }

private:
    quint64 m_nextHandle = 1;
    std::map<quint64, Client> m_clients;
};

} // namespace qlkb::server
