/*
 * Creates the database session workers, tracks them by id and ends them. open() makes the pooled
 * workers on one shared WorkQueues, then the main worker with queues of its own. retire() and
 * close() move workers into m_ending through shutDown(), where each stays until its thread
 * finishes. interruptClient() covers both maps and repeats every kInterruptRepeatMs while any
 * worker still runs the interrupted request.
 */
#include "session_pool.h"

#include <QThread>
#include <QTimer>

namespace qlkb::server {

namespace {
// How often an interrupt is repeated until the interrupted request has ended.
constexpr int kInterruptRepeatMs = 50;
} // namespace

SessionPool::SessionPool(SessionListener *listener, PostToNetwork post, PostAfter postAfter)
    : m_listener(listener), m_post(std::move(post)), m_postAfter(std::move(postAfter))
{
    // The default runs fn as a queued call on m_receiver, on the thread that built the pool.
    if (!m_post)
        m_post = [this](std::function<void()> fn) {
            QMetaObject::invokeMethod(&m_receiver, std::move(fn), Qt::QueuedConnection);
        };
    if (!m_postAfter)
        m_postAfter = [this](std::chrono::milliseconds delay, std::function<void()> fn) {
            QTimer::singleShot(delay, &m_receiver, std::move(fn));
        };
}

SessionPool::~SessionPool()
{
    close(QDeadlineTimer(QDeadlineTimer::Forever));
    m_ending.clear(); // each waits for its thread
}

void SessionPool::open(const QString &connectionString, int pooled,
                       std::chrono::milliseconds statementTimeLimit)
{
    m_connectionString = connectionString;
    m_statementTimeLimit = statementTimeLimit;
    m_shared = std::make_shared<WorkQueues>();
    for (int i = 0; i < pooled; ++i)
        create(true, true);
    // Only the id is kept, so main() returns null once close() has run.
    m_main = create(false, false)->id();
}

SessionWorker *SessionPool::create(bool pooled, bool openNow)
{
    // Ids start at 1 and only grow: 0 never names a session and m_main uses it for none.
    const quint64 id = m_nextId++;
    // Only pooled workers share a queue; any other gets its own, so only commands posted to it
    // reach it.
    auto worker = std::make_unique<SessionWorker>(id, m_connectionString,
                                                  pooled ? m_shared : std::make_shared<WorkQueues>(), pooled,
                                                  m_post, m_listener, m_statementTimeLimit);
    worker->start();
    if (openNow)
        worker->openForPool();
    SessionWorker *raw = worker.get();
    m_sessions.emplace(id, std::move(worker));
    return raw;
}

SessionWorker *SessionPool::find(quint64 id) const
{
    auto it = m_sessions.find(id);
    return it == m_sessions.end() ? nullptr : it->second.get();
}

void SessionPool::retire(quint64 id)
{
    auto it = m_sessions.find(id);
    if (it == m_sessions.end())
        return;
    std::unique_ptr<SessionWorker> session = std::move(it->second);
    m_sessions.erase(it);
    shutDown(std::move(session));
}

void SessionPool::shutDown(std::unique_ptr<SessionWorker> session)
{
    SessionWorker *w = session.get();
    const quint64 id = w->id();
    // Not deleted yet: the thread still runs what is queued before the shutdown command.
    m_ending.push_back(std::move(session));
    // Runs on the ending thread itself: hands the deletion to the pool's thread.
    QObject::connect(
        w->thread(), &QThread::finished, &m_receiver,
        [this, id] {
            // finished fires on the ending thread, so the erase is posted to the pool's thread; it
            // finds nothing when close() already removed the session.
            m_post([this, id] {
                std::erase_if(m_ending,
                              [id](const std::unique_ptr<SessionWorker> &s) { return s->id() == id; });
            });
        },
        Qt::DirectConnection);
    // Connected before shutdown is posted, so the thread cannot finish before the handler exists.
    w->shutdown();
}

void SessionPool::pushShared(Job job)
{
    if (m_shared)
        m_shared->pushShared(std::move(job));
}

void SessionPool::interruptClient(quint64 client)
{
    bool running = false;
    // The call stands left of || so every session is asked, not only those before the first hit.
    for (const auto &[id, session] : m_sessions)
        running = session->interruptClient(client) || running;
    // A session retired with the client may still run its last request.
    for (const auto &session : m_ending)
        running = session->interruptClient(client) || running;
    if (running)
        scheduleRepeat();
}

void SessionPool::scheduleRepeat()
{
    // At most one repeat is pending; interrupts arriving meanwhile join it.
    if (m_repeatScheduled)
        return;
    m_repeatScheduled = true;
    m_postAfter(std::chrono::milliseconds(kInterruptRepeatMs), [this] {
        m_repeatScheduled = false;
        repeatInterrupts();
    });
}

void SessionPool::repeatInterrupts()
{
    bool pending = false;
    for (const auto &[id, session] : m_sessions)
        pending = session->repeatInterrupt() || pending;
    for (const auto &session : m_ending)
        pending = session->repeatInterrupt() || pending;
    if (pending)
        scheduleRepeat();
}

std::vector<quint64> SessionPool::close(QDeadlineTimer deadline)
{
    if (m_shared)
        m_shared->clearShared();
    while (!m_sessions.empty()) {
        std::unique_ptr<SessionWorker> session = std::move(m_sessions.begin()->second);
        m_sessions.erase(m_sessions.begin());
        shutDown(std::move(session));
    }
    m_main = 0;
    m_shared.reset();
    std::vector<quint64> busy;
    std::erase_if(m_ending, [&](const std::unique_ptr<SessionWorker> &s) {
        // All waits share one deadline; finished threads are deleted here, the rest stay for their
        // finished handler.
        if (s->thread()->wait(deadline))
            return true;
        busy.push_back(s->id());
        return false;
    });
    return busy;
}

} // namespace qlkb::server
