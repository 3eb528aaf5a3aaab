#pragma once
#include "answer_output.h"
#include "client_flow.h"
#include "request_handler.h"
#include "session_scheduler.h"

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

namespace qlkb::server {

// One client request on its way to a session.
struct Job
{
    Job() = default;
    Job(quint64 clientHandle, wire::Message clientRequest, RequestContext requestContext,
        std::shared_ptr<ClientFlow> clientFlow, std::shared_ptr<AnswerOutput> clientOutput = {})
        : client(clientHandle), request(std::move(clientRequest)), context(std::move(requestContext)),
          flow(std::move(clientFlow)), output(std::move(clientOutput))
    {
    }

    quint64 client = 0;
    wire::Message request;
    RequestContext context;
    std::shared_ptr<ClientFlow> flow;
    // The client's socket, for the session to write the request's last answers itself (null: never).
    std::shared_ptr<AnswerOutput> output;
};

// A session asleep on its queues, woken on its own. It belongs to the session and outlives its thread.
struct SleepingSession
{
    std::condition_variable wake;
    bool takesShared = false;
    bool woken = false; // under the queues' mutex
};

// The queues a group of sessions waits on: one shared queue of requests any session of the group may
// take, under one lock with the sessions' own command queues. Thread-safe.
//
// An idle session sleeps until it has work. A request for the shared queue wakes the session that fell
// asleep last among those that may take it: its caches are the warmest, and one busy client keeps being
// served by one session. A command wakes the session it is for. A wake-up is one system call at most.
class WorkQueues
{
public:
    void pushShared(Job job);
    void clearShared();

private:
    friend class SessionWorker;
    // Under m_mutex: takes `session` off the sleepers, marked woken; the caller notifies it after unlocking.
    void markWoken(SleepingSession &session);
    // Under m_mutex: the taker of shared requests that fell asleep last, marked woken, or null.
    SleepingSession *wakeLastTaker();

    std::mutex m_mutex;
    std::deque<Job> m_shared;
    std::vector<SleepingSession *> m_sleeping; // the sessions asleep, the last to fall asleep last
};

} // namespace qlkb::server
