#pragma once
#include "request_handler.h"
#include "work_queues.h"

#include <QString>

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

class QThread;

namespace qlkb::server {

// Called on the network thread with what a session produced, in the order the session produced it.
class SessionListener
{
public:
    virtual ~SessionListener() = default;
    virtual void sessionFrame(quint64 client, const QByteArray &frame) = 0;
    virtual void sessionLog(quint64 client, const QString &line) = 0;
    // A line for the server log whatever the request-logging switch says (a provider's transaction
    // report). A request-log line unless overridden.
    virtual void sessionDirectLog(quint64 client, const QString &line) { sessionLog(client, line); }
    // The session wrote the client's last answers to its socket itself, and the socket left some of them
    // queued (AnswerOutput::writeDirect): they wait for the network thread. Comes right before the
    // request's sessionJobDone.
    virtual void sessionAnswerLeftQueued(quint64 client) { Q_UNUSED(client); }
    // The request has ended; `frames` are its last answer frames (possibly none).
    virtual void sessionJobDone(quint64 session, quint64 client, const RequestOutcome &outcome,
                                const QByteArray &frames) = 0;
    virtual void sessionMarqueeStored(quint64 client, const QString &text, const QString &error) = 0;
    // Called on the session's thread, not the network thread: the request has ended and its answers are
    // written to the socket already (AnswerOutput::writeDirect). True when the listener takes the end
    // quietly, to note it when it next needs to, so that the network thread is not woken for it; false
    // asks for sessionJobDone as usual. Thread-safe.
    virtual bool sessionJobDoneQuietly(quint64 session, quint64 client, const RequestOutcome &outcome)
    {
        Q_UNUSED(session);
        Q_UNUSED(client);
        Q_UNUSED(outcome);
        return false;
    }
};

// Runs a function on the thread that uses the sessions (the network thread), after what is queued there.
// Thread-safe.
using PostToNetwork = std::function<void(std::function<void()>)>;

// One database session: a thread of its own owning one connection. It runs its own commands first and,
// when it takes from a shared queue and holds no open transaction, the requests of that queue. A session
// inside a transaction serves only the commands sent to it (its client's requests).
//
// The public methods are thread-safe; results reach the listener on the network thread through `post`.
// What `post` posts to and the listener must outlive the session's thread: the destructor joins it.
class SessionWorker
{
public:
    // `queues` is shared with other sessions of a pool, or the session's own; pullsShared says whether
    // the session takes requests from the shared queue. A client statement running longer than
    // statementTimeLimit fails with the database's time-limit error (0: no limit).
    SessionWorker(quint64 id, const QString &connectionString, std::shared_ptr<WorkQueues> queues,
                  bool pullsShared, PostToNetwork post, SessionListener *listener,
                  std::chrono::milliseconds statementTimeLimit = {});
    ~SessionWorker(); // waits for the thread: call shutdown() first

    quint64 id() const { return m_id; }
    QThread *thread() const { return m_thread; }

    void start();
    // Opens the connection with the session's log lines (pool set-up).
    void openForPool();
    void run(Job job);
    // Rolls back what a departed client left open.
    void release();
    void storeMarquee(quint64 client, const QString &text);
    // After what is queued: closes the connection (rolling back) and ends the thread.
    void shutdown();

    // ---- network thread
    // Ends the statement running for `client`'s request, if the session runs one for it now; never a
    // statement of another client. True when it does run a request of that client.
    bool interruptClient(quint64 client);
    // Interrupts again while the request of an interrupted client still runs (an interrupt that came
    // just before its statement started is lost). False once that request has ended.
    bool repeatInterrupt();

private:
    void post(std::function<void()> command);
    void loop();
    // Waits, m_queues->m_mutex held by `lock`, until the session has work; says which.
    Take waitForWork(std::unique_lock<std::mutex> &lock);
    Take nextTake() const;
    void runJob(Job &job);
    // Marks the client whose request the session runs from now on (0: none), as interruptClient() sees
    // it. Returns whether the request that ended was interrupted.
    bool markRunning(quint64 client);
    // Marks that no request runs. When the one that ended was interrupted, the connection is closed
    // (reopened by the next request) and true returned.
    bool endRun();
    template <typename Fn> void toNetwork(Fn fn);
    // Whether the session has nothing else to do: it may spend the time writing answers itself.
    bool idle() const;

    quint64 m_id;
    QString m_connectionString;
    RequestHandler m_handler;
    std::shared_ptr<WorkQueues> m_queues;
    bool m_pullsShared;
    std::deque<std::function<void()>> m_commands; // under m_queues->m_mutex
    SleepingSession m_sleeping;                   // under m_queues->m_mutex
    bool m_stopping = false;                      // worker thread only
    QThread *m_thread = nullptr;
    PostToNetwork m_post;
    SessionListener *m_listener;
    std::chrono::milliseconds m_statementTimeLimit;

    std::mutex m_runningMutex;
    quint64 m_runningClient = 0;         // under m_runningMutex
    db::Database *m_runningDb = nullptr; // under m_runningMutex; alive while m_runningClient is set
    quint64 m_interruptedClient = 0;     // under m_runningMutex
};

} // namespace qlkb::server
