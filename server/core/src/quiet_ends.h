#pragma once
#include "client_registry.h"
#include "request_dispatcher.h"
#include "request_handler.h"

#include <mutex>
#include <vector>

namespace qlkb::server {

// The ends of requests whose session wrote the last answers to the socket itself, handed from the session
// threads to the network thread without waking it (SessionListener::sessionJobDoneQuietly): the network
// thread notes them before it next looks at the client. A client with requests waiting behind the one
// running is awaited: its request's end comes by sessionJobDone, never quietly. Thread-safe.
class QuietEnds
{
public:
    // ---- a session's thread
    // True when the end is taken, to be noted later; false when the client is awaited.
    bool take(quint64 session, quint64 client, const RequestOutcome &outcome);

    // ---- network thread
    // Ends in `dispatcher` every request taken so far. Everything that looks at a client's running request
    // calls it first.
    void settle(RequestDispatcher &dispatcher);
    // After the client's queue or running request changed: awaits it while it has requests waiting behind
    // a running one. One that ended quietly before this is ended in `dispatcher` now.
    void update(quint64 handle, ClientRegistry &clients, RequestDispatcher &dispatcher);

private:
    struct End
    {
        quint64 session;
        quint64 client;
        RequestOutcome outcome;
    };

    std::mutex m_mutex;
    std::vector<End> m_ends;        // under m_mutex
    std::vector<quint64> m_awaited; // under m_mutex
};

} // namespace qlkb::server
