/*
 * Spins the event loop with a zero-interval timer while work keeps arriving; keepPolling() resets
 * the idle clock and starts the timer.
 */
#include "busy_poll.h"

namespace qlkb::server {

BusyPoll::BusyPoll()
{
    m_clock.start();
    m_timer.setInterval(0);
    QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] {
        // Stops once 300 µs pass with no keepPolling() call.
        if (m_clock.nsecsElapsed() - m_lastBusyNs > kBusyPollNs)
            m_timer.stop();
    });
}

void BusyPoll::keepPolling()
{
    m_lastBusyNs = m_clock.nsecsElapsed();
    if (!m_timer.isActive())
        m_timer.start();
}

} // namespace qlkb::server
