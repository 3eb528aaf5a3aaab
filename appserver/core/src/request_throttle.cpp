/*
 * Limits calls per session with fixed windows. A session's first call opens a window at the
 * clock's current time with a count of 1. Later calls within m_windowSeconds whole seconds of that
 * start are counted up to m_maxCalls; calls past that are refused. The first call after the window
 * has aged starts a fresh one. All state sits in one map under a mutex; sessionClosed drops the
 * session's entry.
 */
#include "appserver_core/request_throttle.h"

#include <cmath>

namespace qlkb::appserver {

RequestThrottle::RequestThrottle(int windowSeconds, int maxCalls, Clock clock)
    : m_windowSeconds(windowSeconds), m_maxCalls(maxCalls), m_clock(std::move(clock))
{
    if (!m_clock)
        m_clock = [] { return std::chrono::system_clock::now(); };
}

long long RequestThrottle::wholeSecondsApart(std::chrono::system_clock::time_point a,
                                             std::chrono::system_clock::time_point b)
{
    const auto distance = a > b ? a - b : b - a;
    const double ms = std::chrono::duration<double, std::milli>(distance).count();
    // Rounds to whole milliseconds, then truncates to seconds: 1999.6 ms gives 2 s, 1999.4 ms
    // gives 1 s.
    const auto rounded = static_cast<long long>(std::nearbyint(ms)); // default rounding: half to even
    return rounded / 1000;
}

bool RequestThrottle::authorize(const std::string &sessionId)
{
    const auto now = m_clock();
    std::lock_guard lock(m_mutex);
    const auto it = m_windows.find(sessionId);
    if (it != m_windows.end()) {
        const long long seconds = wholeSecondsApart(it->second.start, now);
        if (seconds < m_windowSeconds) {
            const int next = it->second.count + 1;
            // A refused call leaves the count unchanged, so refusals do not extend the block.
            if (next > m_maxCalls)
                return false;
            it->second.count = next;
            return true;
        }
    }
    m_windows[sessionId] = Window{now, 1};
    return true;
}

void RequestThrottle::sessionClosed(const std::string &sessionId)
{
    std::lock_guard lock(m_mutex);
    m_windows.erase(sessionId);
}

int RequestThrottle::countOf(const std::string &sessionId) const
{
    std::lock_guard lock(m_mutex);
    const auto it = m_windows.find(sessionId);
    return it == m_windows.end() ? 0 : it->second.count;
}

} // namespace qlkb::appserver
