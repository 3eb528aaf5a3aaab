/*
 * Pushes shared requests and wakes, for each one, the session that fell asleep last among those
 * that take shared work. Sleepers are marked woken and removed under m_mutex.
 */
#include "work_queues.h"

#include <algorithm>

namespace qlkb::server {

void WorkQueues::pushShared(Job job)
{
    SleepingSession *woken = nullptr;
    {
        std::lock_guard lock(m_mutex);
        m_shared.push_back(std::move(job));
        woken = wakeLastTaker();
    }
    // Notified after the lock is released. When no taker sleeps, woken is null and the job waits
    // in the queue until a session next looks.
    if (woken)
        woken->wake.notify_one();
}

void WorkQueues::clearShared()
{
    std::lock_guard lock(m_mutex);
    m_shared.clear();
}

void WorkQueues::markWoken(SleepingSession &session)
{
    session.woken = true;
    std::erase(m_sleeping, &session);
}

SleepingSession *WorkQueues::wakeLastTaker()
{
    const auto last = std::find_if(m_sleeping.rbegin(), m_sleeping.rend(),
                                   [](const SleepingSession *s) { return s->takesShared; });
    if (last == m_sleeping.rend())
        return nullptr;
    SleepingSession *session = *last;
    markWoken(*session);
    return session;
}

} // namespace qlkb::server
