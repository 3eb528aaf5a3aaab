#include "work_queues.h"

namespace qlkb::server {

void WorkQueues::pushShared(Job job)
{
    Wake decision = Wake::None;
    {
        std::lock_guard lock(m_mutex);
        m_shared.push_back(std::move(job));
        ++m_pushes;
        decision = m_scheduler.wakeForShared(m_shared.size());
    }
    wake(decision);
}

void WorkQueues::clearShared()
{
    std::lock_guard lock(m_mutex);
    m_shared.clear();
}

// Called without m_mutex held.
void WorkQueues::wake(Wake wake)
{
    if (wake == Wake::One)
        m_wake.notify_one();
    else if (wake == Wake::All)
        m_wake.notify_all();
}

} // namespace qlkb::server
