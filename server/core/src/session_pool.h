#pragma once
#include "session_worker.h"

#include <QDeadlineTimer>
#include <QObject>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace qlkb::server {

// The database sessions of the server: the pooled sessions taking from one shared queue, the main
// session (the marquee's connection) and, with one session per client, the clients' own sessions.
// Used on the network thread.
//
// It owns every session and joins every session thread before the objects that thread uses go:
// close() waits a bounded time and keeps the sessions still busy after it until their threads end; the
// destructor waits for them without bound. Results come back through `post`; without one, through queued
// calls on m_receiver, a member that outlives every session thread, on the thread that made the pool.
class SessionPool
{
public:
    // Runs a function on the pool's thread after a delay. Thread-safe.
    using PostAfter = std::function<void(std::chrono::milliseconds, std::function<void()>)>;

    // `post` and `postAfter` reach the thread that uses the pool; both empty: the Qt event loop of the
    // thread that makes it.
    explicit SessionPool(SessionListener *listener, PostToNetwork post = {}, PostAfter postAfter = {});
    ~SessionPool();

    // Builds `pooled` sessions (their connections opened now) and the main session (opened on first use).
    // Every session ends a client statement that runs longer than statementTimeLimit (0: no limit).
    void open(const QString &connectionString, int pooled, std::chrono::milliseconds statementTimeLimit = {});
    bool isOpen() const { return m_shared != nullptr; }
    // Drops the shared queue's requests, shuts every session down after what is queued on it and waits
    // for their threads until `deadline`. Returns the sessions still busy then: they end on their own.
    std::vector<quint64> close(QDeadlineTimer deadline);

    SessionWorker *find(quint64 id) const;
    SessionWorker *main() const { return find(m_main); }
    // A session for one client, its connection opened now.
    SessionWorker *createOwn() { return create(false, true); }
    // Ends a session once what is queued on it has run.
    void retire(quint64 id);
    // For whichever pooled session comes first; dropped when the pool is closed.
    void pushShared(Job job);
    // The client is gone: the statement running for it, on whichever session, ends now. Repeated until
    // that request has ended, so that an interrupt just before the statement starts is not lost.
    void interruptClient(quint64 client);

private:
    SessionWorker *create(bool pooled, bool openNow);
    // Moves the session to m_ending, shuts it down and deletes it once its thread has ended.
    void shutDown(std::unique_ptr<SessionWorker> session);
    void repeatInterrupts();
    void scheduleRepeat();

    QObject m_receiver; // declared first: goes last
    SessionListener *m_listener;
    PostToNetwork m_post;
    PostAfter m_postAfter;
    QString m_connectionString;
    std::chrono::milliseconds m_statementTimeLimit{0};
    quint64 m_nextId = 1;
    quint64 m_main = 0;
    std::shared_ptr<WorkQueues> m_shared; // null while closed
    std::map<quint64, std::unique_ptr<SessionWorker>> m_sessions;
    std::vector<std::unique_ptr<SessionWorker>> m_ending; // shut down, thread still ending
    bool m_repeatScheduled = false;                       // while an interrupted request has not ended
};

} // namespace qlkb::server
