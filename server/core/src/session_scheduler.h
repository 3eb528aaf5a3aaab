#pragma once
#include <QtGlobal>

namespace qlkb::server {

// Where the network thread hands a client's next request.
enum class RequestTarget {
    TransactionSession, // the session holding the client's open transaction
    OwnSession,         // the client's own session (one session per client)
    NewOwnSession,      // a session to be made for the client (one session per client, first request)
    SharedQueue,        // the pool's shared queue, taken by whichever pooled session comes first
};

// What an idle session takes next.
enum class Take { Nothing, Command, SharedRequest };

// The rule of which session takes a request. Plain data in, a decision out: no threads, no locks. A
// session holding a transaction serves its own client only: it takes no shared requests.
class SessionScheduler
{
public:
    // Network thread: the session a client's next request goes to.
    static RequestTarget target(quint64 transactionSession, quint64 ownSession, bool sessionPerClient);

    // Whether an idle session may take requests from its shared queue.
    static bool takesShared(bool pullsShared, bool holdsTransaction);
    // A session's own commands come first, then the shared queue's requests when it takes them.
    static Take next(bool hasCommand, bool takesShared, bool sharedWaiting);
};

} // namespace qlkb::server
