#include "refusal_schedule.h"

#include <algorithm>

namespace qlkb::server {

RefusalSchedule::RefusalSchedule(std::chrono::milliseconds delay, std::function<Clock::time_point()> now,
                                 int maxAddresses, int maxWaitingPerAddress)
    : m_delay(delay), m_now(std::move(now)), m_maxAddresses(maxAddresses),
      m_maxWaitingPerAddress(maxWaitingPerAddress)
{
}

std::optional<RefusalSchedule::Clock::time_point> RefusalSchedule::schedule(const QString &address)
{
    const Clock::time_point now = m_now();
    auto it = m_addresses.find(address);
    if (it == m_addresses.end()) {
        if (addressCount() >= m_maxAddresses)
            return std::nullopt;
        it = m_addresses.insert(address, Queue{now + m_delay, 1});
        return it->last;
    }
    if (it->waiting >= m_maxWaitingPerAddress)
        return std::nullopt;
    // A timer that fired late leaves `last` behind now: the next one still waits a full delay.
    it->last = std::max(it->last, now) + m_delay;
    ++it->waiting;
    return it->last;
}

void RefusalSchedule::answered(const QString &address)
{
    const auto it = m_addresses.find(address);
    if (it == m_addresses.end())
        return;
    if (--it->waiting <= 0)
        m_addresses.erase(it);
}

} // namespace qlkb::server
