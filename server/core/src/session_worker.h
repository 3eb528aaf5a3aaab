#pragma once
#include "request_handler.h"
#include "work_queues.h"

#include <QObject>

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
    // The request has ended; `frames` are its last answer frames (possibly none).
    virtual void sessionJobDone(quint64 session, quint64 client, const RequestOutcome &outcome,
                                const QByteArray &frames) = 0;
    virtual void sessionMarqueeStored(quint64 client, const QString &text, const QString &error) = 0;
};

// One database session: a thread of its own owning one connection. It runs its own commands first and,
// when it takes from a shared queue and holds no open transaction, the requests of that queue. A session
// inside a transaction serves only the commands sent to it (its client's requests).
//
// The public methods are thread-safe; results reach the listener on the network thread through queued
// calls on `receiver`. The receiver and the listener must outlive the session's thread: the destructor
// joins it.
class SessionWorker
{
public:
    // `queues` is shared with other sessions of a pool, or the session's own; pullsShared says whether
    // the session takes requests from the shared queue.
    SessionWorker(quint64 id, const QString &connectionString, std::shared_ptr<WorkQueues> queues,
                  bool pullsShared, QObject *receiver, SessionListener *listener);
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

private:
    void post(std::function<void()> command);
    void loop();
    // Waits, m_queues->m_mutex held by `lock`, until the session has work; says which.
    Take waitForWork(std::unique_lock<std::mutex> &lock);
    Take nextTake() const;
    void runJob(Job &job);
    template <typename Fn> void toNetwork(Fn fn);

    quint64 m_id;
    QString m_connectionString;
    RequestHandler m_handler;
    std::shared_ptr<WorkQueues> m_queues;
    bool m_pullsShared;
    std::deque<std::function<void()>> m_commands; // under m_queues->m_mutex
    bool m_stopping = false;                      // worker thread only
    QThread *m_thread = nullptr;
    QObject *m_receiver;
    SessionListener *m_listener;
};

} // namespace qlkb::server
