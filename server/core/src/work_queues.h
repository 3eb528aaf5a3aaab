#pragma once
#include "client_flow.h"
#include "request_handler.h"
#include "session_scheduler.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>

namespace qlkb::server {

// One client request on its way to a session.
struct Job
{
    quint64 client = 0;
    wire::Message request;
    RequestContext context;
    std::shared_ptr<ClientFlow> flow;
};

// The queues a group of sessions waits on: one shared queue of requests any session of the group may
// take, under one lock with the sessions' own command queues. Thread-safe.
//
// An idle session first watches the push counter without the lock for a short while (a client's next
// request often follows its answer closely), then sleeps. Who watches, who takes and who is woken is
// SessionScheduler's rule; handing a request to a watching session costs no system call.
class WorkQueues
{
public:
    void pushShared(Job job);
    void clearShared();

private:
    friend class SessionWorker;
    void wake(Wake wake);

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Job> m_shared;
    std::atomic<quint64> m_pushes{0};    // every job and command pushed (written under m_mutex)
    std::atomic<quint64> m_watchTurn{0}; // counts sessions that began watching (written under m_mutex)
    SessionScheduler m_scheduler;        // the idle sessions (under m_mutex)
};

} // namespace qlkb::server
