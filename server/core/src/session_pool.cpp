#include "session_pool.h"

#include <QThread>

namespace qlkb::server {

namespace {
// How often an interrupt is repeated until the interrupted request has ended.
constexpr int kInterruptRepeatMs = 50;
} // namespace

SessionPool::SessionPool(SessionListener *listener) : m_listener(listener)
{
    m_interruptRepeat.setInterval(kInterruptRepeatMs);
    QObject::connect(&m_interruptRepeat, &QTimer::timeout, &m_receiver, [this] { repeatInterrupts(); });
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
    m_main = create(false, false)->id();
}

SessionWorker *SessionPool::create(bool pooled, bool openNow)
{
    const quint64 id = m_nextId++;
    auto worker = std::make_unique<SessionWorker>(id, m_connectionString,
                                                  pooled ? m_shared : std::make_shared<WorkQueues>(), pooled,
                                                  &m_receiver, m_listener, m_statementTimeLimit);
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
    m_ending.push_back(std::move(session));
    QObject::connect(
        w->thread(), &QThread::finished, &m_receiver,
        [this, id] {
            std::erase_if(m_ending, [id](const std::unique_ptr<SessionWorker> &s) { return s->id() == id; });
        },
        Qt::QueuedConnection);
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
    for (const auto &[id, session] : m_sessions)
        running = session->interruptClient(client) || running;
    // A session retired with the client may still run its last request.
    for (const auto &session : m_ending)
        running = session->interruptClient(client) || running;
    if (running && !m_interruptRepeat.isActive())
        m_interruptRepeat.start();
}

void SessionPool::repeatInterrupts()
{
    bool pending = false;
    for (const auto &[id, session] : m_sessions)
        pending = session->repeatInterrupt() || pending;
    for (const auto &session : m_ending)
        pending = session->repeatInterrupt() || pending;
    if (!pending)
        m_interruptRepeat.stop();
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
        if (s->thread()->wait(deadline))
            return true;
        busy.push_back(s->id());
        return false;
    });
    return busy;
}

} // namespace qlkb::server
