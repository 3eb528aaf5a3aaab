#include "quiet_ends.h"

#include <algorithm>
#include <optional>

namespace qlkb::server {

bool QuietEnds::take(quint64 session, quint64 client, const RequestOutcome &outcome)
{
    std::lock_guard lock(m_mutex);
    if (std::find(m_awaited.begin(), m_awaited.end(), client) != m_awaited.end())
        return false;
    m_ends.push_back({session, client, outcome});
    return true;
}

void QuietEnds::settle(RequestDispatcher &dispatcher)
{
    std::vector<End> ends;
    {
        std::lock_guard lock(m_mutex);
        if (m_ends.empty())
            return;
        ends.swap(m_ends);
    }
    for (const End &end : ends)
        dispatcher.requestEnded(end.session, end.client, end.outcome);
}

void QuietEnds::update(quint64 handle, ClientRegistry &clients, RequestDispatcher &dispatcher)
{
    for (;;) {
        const Client *c = clients.find(handle);
        std::optional<End> ended;
        {
            std::lock_guard lock(m_mutex);
            std::erase(m_awaited, handle);
            if (!c || !c->running || c->queue.empty())
                return;
            const auto it = std::find_if(m_ends.begin(), m_ends.end(),
                                         [handle](const End &end) { return end.client == handle; });
            if (it == m_ends.end()) {
                m_awaited.push_back(handle);
                return;
            }
            ended = *it;
            m_ends.erase(it);
        }
        dispatcher.requestEnded(ended->session, ended->client, ended->outcome); // runs the next request
    }
}

} // namespace qlkb::server
