#include "request_dispatcher.h"

namespace qlkb::server {

RequestDispatcher::RequestDispatcher(ClientRegistry &clients, SessionPool &sessions)
    : m_clients(clients), m_sessions(sessions)
{
}

RequestDispatcher::Enqueued RequestDispatcher::enqueue(Client &c, wire::Message request)
{
    if (c.queue.size() >= size_t(kMaxQueuedRequests))
        return Enqueued::TooManyRequests;
    switch (m_queuedBytes.take(c.info.handle, requestWeight(request))) {
    case QueuedRequestBytes::Verdict::OverConnectionCap:
        return Enqueued::OverConnectionBytes;
    case QueuedRequestBytes::Verdict::OverTotalCap:
        return Enqueued::OverTotalBytes;
    case QueuedRequestBytes::Verdict::Taken:
        break;
    }
    c.queue.push_back(std::move(request));
    if (!c.running && c.queue.size() == 1)
        m_ready.push_back(c.info.handle);
    dispatch();
    return Enqueued::Yes;
}

void RequestDispatcher::dispatch()
{
    while (!m_ready.empty()) {
        const quint64 handle = m_ready.front();
        m_ready.pop_front();
        Client *c = m_clients.find(handle);
        if (!c || c->running || c->queue.empty())
            continue;
        m_queuedBytes.release(handle, requestWeight(c->queue.front()));
        Job job{handle, std::move(c->queue.front()),
                RequestContext{c->lastInsertId, loginKindOf(c->info.applicationName)}, c->flow,
                c->connection ? c->connection->output() : nullptr};
        c->queue.pop_front();
        c->running = true;
        SessionWorker *w = nullptr;
        switch (SessionScheduler::target(c->pinned, c->own, m_sessionPerClient)) {
        case RequestTarget::TransactionSession:
            w = m_sessions.find(c->pinned);
            break;
        case RequestTarget::NewOwnSession:
            c->own = m_sessions.createOwn()->id();
            [[fallthrough]];
        case RequestTarget::OwnSession:
            w = m_sessions.find(c->own);
            break;
        case RequestTarget::SharedQueue:
            break;
        }
        if (w)
            w->run(std::move(job));
        else
            m_sessions.pushShared(std::move(job));
    }
}

void RequestDispatcher::requestEnded(quint64 session, quint64 handle, const RequestOutcome &outcome)
{
    Client *c = m_clients.find(handle);
    if (!c) {
        // A client gone before its request ended had its transaction rolled back by the session; this
        // covers one that left between the end of the request and now.
        if (outcome.inTransaction)
            if (SessionWorker *w = m_sessions.find(session))
                w->release();
        return;
    }
    c->running = false;
    c->inTransaction = outcome.inTransaction;
    c->lastRequestEnded = std::chrono::steady_clock::now();
    if (outcome.lastInsertId)
        c->lastInsertId = outcome.lastInsertId;
    if (!c->own)
        c->pinned = outcome.inTransaction ? session : 0;
    if (!c->queue.empty()) {
        m_ready.push_back(handle);
        dispatch();
    }
}

std::vector<quint64> RequestDispatcher::idleTransactions(std::chrono::milliseconds limit,
                                                         std::chrono::steady_clock::time_point now) const
{
    std::vector<quint64> idle;
    for (const auto &[handle, c] : m_clients.all())
        if (c.inTransaction && !c.running && c.queue.empty() && now - c.lastRequestEnded > limit)
            idle.push_back(handle);
    return idle;
}

void RequestDispatcher::rollBackIdleTransaction(Client &c)
{
    if (!c.inTransaction || c.running)
        return;
    if (SessionWorker *w = m_sessions.find(c.own ? c.own : c.pinned))
        w->release();
    c.inTransaction = false;
    c.pinned = 0;
}

void RequestDispatcher::clientGone(const Client &c)
{
    m_queuedBytes.forget(c.info.handle);
    // Its running statement ends now rather than at its end or its time limit.
    if (c.running)
        m_sessions.interruptClient(c.info.handle);
    if (c.own) {
        m_sessions.retire(c.own); // closing its connection rolls back what is open
    } else if (c.pinned && !c.running) {
        if (SessionWorker *w = m_sessions.find(c.pinned))
            w->release();
    }
}

} // namespace qlkb::server
