#pragma once
#include <QtGlobal>

#include <cstddef>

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

// Which sleeping sessions new work wakes.
enum class Wake { None, One, All };

// A session watching for work: what it saw when it began. Watching ends on any push and, for a session
// that takes shared requests, when a session idle more recently begins watching.
struct WatchTicket
{
    bool takesShared = false;
    quint64 turn = 0;       // the watch turn it drew (0 when it does not take shared requests)
    quint64 pushesSeen = 0; // the push counter when it began
};

// The rule of which session takes or wakes for a request. Plain data in, a decision out: no threads,
// no locks. The idle counts are kept by the caller under the lock of the queues they describe.
//
// Only the session idle most recently watches for work: its caches are the warmest, and one busy client
// keeps being served by one session. Sleepers are woken only when the watching sessions cannot take all
// that waits. A session holding a transaction serves its own client only: it neither counts as a taker
// of shared requests nor is it the one sleeper woken for one.
class SessionScheduler
{
public:
    // Network thread: the session a client's next request goes to.
    static RequestTarget target(quint64 transactionSession, quint64 ownSession, bool sessionPerClient);

    // Whether an idle session may take requests from its shared queue.
    static bool takesShared(bool pullsShared, bool holdsTransaction);
    // A session's own commands come first, then the shared queue's requests when it takes them.
    static Take next(bool hasCommand, bool takesShared, bool sharedWaiting);

    // Bookkeeping of the idle sessions of one group of queues.
    void startWatching(bool takesShared);
    void stopWatching(bool takesShared);
    void startSleeping(bool takesShared);
    void stopSleeping(bool takesShared);

    // Whether a watching session goes on watching, given the push counter and watch turn now.
    static bool keepsWatching(const WatchTicket &ticket, quint64 pushes, quint64 turn);
    // Whether a session idle more recently took the watch over: the session then sleeps.
    static bool watchTakenOver(const WatchTicket &ticket, quint64 turn);

    // After a request is added to the shared queue, `waiting` now being there.
    Wake wakeForShared(std::size_t waiting) const;
    // After a command is added for one of the sessions (any sleeper may be the one it is for).
    Wake wakeForCommand() const;

private:
    int m_watchingTakers = 0;    // watching sessions that take shared requests
    int m_sleepers = 0;          // every sleeping session
    int m_sleepingNonTakers = 0; // of them, those that do not take shared requests
};

} // namespace qlkb::server
