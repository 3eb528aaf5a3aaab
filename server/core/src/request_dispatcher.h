#pragma once
#include "client_registry.h"
#include "request_weight.h"
#include "session_pool.h"

#include <chrono>
#include <deque>
#include <vector>

namespace qlkb::server {

// Hands the clients' requests to the database sessions. A client has one request out at a time, so its
// requests run in the order it sent them; SessionScheduler says where each goes. Network thread only.
class RequestDispatcher
{
public:
    // Requests a client may have waiting; more is a misbehaving client and closes its connection.
    static constexpr qsizetype kMaxQueuedRequests = 1024;
    // Decoded requests (requestWeight) a client may have waiting, and all clients together; more closes
    // the connection whose request would pass either.
    static constexpr qint64 kMaxQueuedRequestBytes = 64ll * 1024 * 1024;
    static constexpr qint64 kMaxQueuedRequestBytesTotal = 256ll * 1024 * 1024;
    enum class Enqueued { Yes, TooManyRequests, OverConnectionBytes, OverTotalBytes };

    RequestDispatcher(ClientRegistry &clients, SessionPool &sessions);

    // 0 sessions: every client gets a session of its own on its first request.
    void setSessionPerClient(bool on) { m_sessionPerClient = on; }
    // Queues a request of the client unless that would pass a limit on waiting requests.
    Enqueued enqueue(Client &client, wire::Message request);
    // A request of `handle` ended on `session`; the client may be gone since.
    void requestEnded(quint64 session, quint64 handle, const RequestOutcome &outcome);
    // The client is gone: its own session ends, a transaction it left open and idle is rolled back.
    // A running request sees the cancelled flow and rolls back an open transaction itself.
    void clientGone(const Client &client);
    // Clients whose open transaction has waited longer than `limit` for their next request: no request
    // of theirs runs or waits.
    std::vector<quint64> idleTransactions(std::chrono::milliseconds limit,
                                          std::chrono::steady_clock::time_point now) const;
    // Rolls back the open transaction of an idle client (see idleTransactions()); its next request
    // runs outside any transaction.
    void rollBackIdleTransaction(Client &client);
    // Forgets the clients waiting for a session.
    void clear() { m_ready.clear(); }
    void dispatch();

private:
    ClientRegistry &m_clients;
    SessionPool &m_sessions;
    bool m_sessionPerClient = false;
    std::deque<quint64> m_ready; // clients with requests waiting for a session
    QueuedRequestBytes m_queuedBytes{kMaxQueuedRequestBytes, kMaxQueuedRequestBytesTotal};
};

} // namespace qlkb::server
