#include "session_worker.h"

#include "wire/codec.h"

#include <QThread>

#include <algorithm>
#include <chrono>
#include <thread>

namespace qlkb::server {

namespace {
// Answer frames travel to the network thread in bundles of about this size (and at the end of a request).
constexpr qsizetype kFlushBytes = 256 * 1024;

class WorkerSink : public RequestSink
{
public:
    WorkerSink(std::shared_ptr<ClientFlow> flow, std::shared_ptr<AnswerOutput> output,
               std::function<void(QByteArray)> frame, std::function<void(QString)> line,
               std::function<void(QString)> directLine)
        : m_flow(std::move(flow)), m_output(std::move(output)), m_frame(std::move(frame)),
          m_line(std::move(line)), m_directLine(std::move(directLine))
    {
    }

    void sendFrame(QByteArray frame) override
    {
        if (cancelled())
            return;
        if (m_pending.isEmpty())
            m_pending = std::move(frame);
        else
            m_pending += frame;
        if (m_pending.size() >= kFlushBytes)
            flush();
    }

    // Hands the frames gathered so far to the network thread, waiting while the client is behind.
    void flush()
    {
        if (m_pending.isEmpty() || cancelled())
            return;
        // The network thread drops a client that stops reading, which cancels the flow and ends the wait.
        m_flow->waitForRoom();
        if (cancelled())
            return;
        m_flow->queue(m_pending.size());
        m_frame(std::exchange(m_pending, {}));
    }

    // What is left for the end of the request (counted as queued). When none of the client's answers is
    // on its way to the socket and the request sent the network thread nothing else (its log lines come
    // before its answers), they are written to the socket now instead: the network thread gets none
    // back, and `leftQueued` says whether the socket left some of them queued for it.
    // `direct` says whether the session may write them itself; `written` whether the socket took them all.
    QByteArray takeRest(bool direct, bool &leftQueued, bool &written)
    {
        if (cancelled())
            return {};
        if (direct && m_output && !m_postedOther && !m_pending.isEmpty() && m_flow->queuedBytes() == 0) {
            switch (m_output->writeDirect(m_pending)) {
            case AnswerOutput::Direct::LeftQueued:
                leftQueued = true;
                m_pending = QByteArray();
                return {};
            case AnswerOutput::Direct::Written:
                written = true;
                m_pending = QByteArray();
                return {};
            case AnswerOutput::Direct::NotTaken:
                break;
            }
        }
        m_flow->queue(m_pending.size());
        return std::exchange(m_pending, {});
    }

    void log(const QString &line) override
    {
        m_postedOther = true;
        m_line(line);
    }
    void directLog(const QString &line) override
    {
        m_postedOther = true;
        m_directLine(line);
    }
    bool cancelled() const override { return m_flow->cancelled(); }

private:
    std::shared_ptr<ClientFlow> m_flow;
    std::shared_ptr<AnswerOutput> m_output;
    std::function<void(QByteArray)> m_frame;
    std::function<void(QString)> m_line;
    std::function<void(QString)> m_directLine;
    QByteArray m_pending;
    bool m_postedOther = false; // a log line went to the network thread
};

} // namespace

SessionWorker::SessionWorker(quint64 id, const QString &connectionString, std::shared_ptr<WorkQueues> queues,
                             bool pullsShared, PostToNetwork post, SessionListener *listener,
                             std::chrono::milliseconds statementTimeLimit)
    : m_id(id), m_connectionString(connectionString), m_handler(connectionString),
      m_queues(std::move(queues)), m_pullsShared(pullsShared), m_post(std::move(post)), m_listener(listener),
      m_statementTimeLimit(statementTimeLimit)
{
}

SessionWorker::~SessionWorker()
{
    if (m_thread)
        m_thread->wait();
    delete m_thread;
}

void SessionWorker::start()
{
    m_thread = QThread::create([this] { loop(); });
    m_thread->setObjectName(QStringLiteral("db-session-%1").arg(m_id));
    m_thread->start();
}

template <typename Fn> void SessionWorker::toNetwork(Fn fn)
{
    m_post(std::function<void()>(std::move(fn)));
}

void SessionWorker::post(std::function<void()> command)
{
    bool wake = false;
    {
        std::lock_guard lock(m_queues->m_mutex);
        m_commands.push_back(std::move(command));
        wake = !m_sleeping.woken && std::find(m_queues->m_sleeping.begin(), m_queues->m_sleeping.end(),
                                              &m_sleeping) != m_queues->m_sleeping.end();
        if (wake)
            m_queues->markWoken(m_sleeping);
    }
    if (wake)
        m_sleeping.wake.notify_one();
}

// Called with m_queues->m_mutex held. m_handler's transaction state is this thread's own: safe to read.
Take SessionWorker::nextTake() const
{
    return SessionScheduler::next(!m_commands.empty(),
                                  SessionScheduler::takesShared(m_pullsShared, m_handler.inTransaction()),
                                  !m_queues->m_shared.empty());
}

// An idle session sleeps until a push wakes it: the shared queue's requests wake the taker that fell
// asleep last, a command the session it is for.
Take SessionWorker::waitForWork(std::unique_lock<std::mutex> &lock)
{
    WorkQueues &q = *m_queues;
    Take take = nextTake();
    while (take == Take::Nothing) {
        const bool takesShared = SessionScheduler::takesShared(m_pullsShared, m_handler.inTransaction());
        m_sleeping.takesShared = takesShared;
        m_sleeping.woken = false;
        q.m_sleeping.push_back(&m_sleeping);
        m_sleeping.wake.wait(lock, [this] { return m_sleeping.woken; });
        take = nextTake();
    }
    return take;
}

void SessionWorker::loop()
{
    while (!m_stopping) {
        std::function<void()> command;
        std::optional<Job> job;
        {
            std::unique_lock lock(m_queues->m_mutex);
            if (waitForWork(lock) == Take::Command) {
                command = std::move(m_commands.front());
                m_commands.pop_front();
            } else {
                job = std::move(m_queues->m_shared.front());
                m_queues->m_shared.pop_front();
            }
        }
        if (command)
            command();
        else
            runJob(*job);
    }
}

void SessionWorker::openForPool()
{
    post([this] {
        SessionListener *l = m_listener;
        const QString cs = m_connectionString;
        toNetwork([l] { l->sessionLog(0, QStringLiteral(" created")); });
        toNetwork([l, cs] { l->sessionLog(0, QStringLiteral(" created using ") + cs); });
        QString error;
        if (!m_handler.ensureOpen(&error))
            toNetwork(
                [l, error] { l->sessionLog(0, QStringLiteral("Create ADO Connection Error ") + error); });
    });
}

void SessionWorker::run(Job job)
{
    auto shared = std::make_shared<Job>(std::move(job));
    post([this, shared] { runJob(*shared); });
}

void SessionWorker::runJob(Job &job)
{
    SessionListener *l = m_listener;
    const quint64 client = job.client;
    WorkerSink sink(
        job.flow, job.output,
        [this, l, client](QByteArray frame) {
            toNetwork([l, client, frame] { l->sessionFrame(client, frame); });
        },
        [this, l, client](QString line) { toNetwork([l, client, line] { l->sessionLog(client, line); }); },
        [this, l, client](QString line) {
            toNetwork([l, client, line] { l->sessionDirectLog(client, line); });
        });
    // Opened before the request is marked as running, so that an interrupt finds the connection; a
    // connection that cannot be opened is reported by the request itself.
    if (m_handler.ensureOpen(nullptr) && m_handler.database()->statementTimeLimit() != m_statementTimeLimit)
        m_handler.database()->setStatementTimeLimit(m_statementTimeLimit);
    // Marked before the look at the flow: a client that leaves after that look finds its request marked.
    markRunning(client);
    RequestOutcome outcome;
    if (job.flow->cancelled()) {
        // The client left before its request started: nothing of it runs.
        endRun();
        outcome.inTransaction = m_handler.inTransaction();
        const quint64 id = m_id;
        toNetwork([l, id, client, outcome] { l->sessionJobDone(id, client, outcome, {}); });
        return;
    }
    try {
        outcome = m_handler.handle(job.request, job.context, sink);
    } catch (const std::exception &e) {
        // The handlers answer their own errors; this is the last guard so a session never dies.
        sink.log(QStringLiteral("General Error: ") + QString::fromStdString(e.what()));
    }
    if (endRun())
        outcome.inTransaction = false;
    if (outcome.inTransaction && job.flow->cancelled()) {
        // The client left (or the server stops) inside its transaction.
        m_handler.rollback();
        outcome.inTransaction = false;
    }
    const quint64 id = m_id;
    // A session with more requests waiting leaves the writing to the network thread and goes on with them.
    bool leftQueued = false;
    bool written = false;
    QByteArray rest = sink.takeRest(idle(), leftQueued, written);
    if (written && !outcome.inTransaction && !job.flow->cancelled() &&
        l->sessionJobDoneQuietly(id, client, outcome))
        return;
    toNetwork([l, id, client, outcome, rest, leftQueued] {
        if (leftQueued)
            l->sessionAnswerLeftQueued(client);
        l->sessionJobDone(id, client, outcome, rest);
    });
}

bool SessionWorker::idle() const
{
    std::lock_guard lock(m_queues->m_mutex);
    return m_commands.empty() && (!m_pullsShared || m_queues->m_shared.empty());
}

bool SessionWorker::endRun()
{
    if (!markRunning(0))
        return false;
    // The engine may keep an interrupt that came when no statement ran for the connection's next
    // statement, another client's: a fresh connection starts clean. Closing rolls back what the departed
    // client left open.
    m_handler.close();
    return true;
}

bool SessionWorker::markRunning(quint64 client)
{
    std::lock_guard lock(m_runningMutex);
    m_runningClient = client;
    m_runningDb = client ? m_handler.database() : nullptr;
    return std::exchange(m_interruptedClient, 0) != 0;
}

bool SessionWorker::interruptClient(quint64 client)
{
    std::lock_guard lock(m_runningMutex);
    if (client == 0 || m_runningClient != client)
        return false;
    m_interruptedClient = client;
    if (m_runningDb)
        m_runningDb->interrupt();
    return true;
}

bool SessionWorker::repeatInterrupt()
{
    std::lock_guard lock(m_runningMutex);
    if (m_interruptedClient == 0 || m_runningClient != m_interruptedClient)
        return false;
    if (m_runningDb)
        m_runningDb->interrupt();
    return true;
}

void SessionWorker::release()
{
    post([this] { m_handler.rollback(); });
}

void SessionWorker::storeMarquee(quint64 client, const QString &text)
{
    post([this, client, text] {
        const QString error = m_handler.storeMarquee(text);
        SessionListener *l = m_listener;
        toNetwork([l, client, text, error] { l->sessionMarqueeStored(client, text, error); });
    });
}

void SessionWorker::shutdown()
{
    post([this] {
        m_handler.close();
        m_stopping = true;
    });
}

} // namespace qlkb::server
