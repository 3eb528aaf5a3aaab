#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <string>

namespace qlkb::appserver {

// Counts the calls of each TCP session in fixed windows: a window begins with the session's first call
// after the previous window ran out and lasts until `windowSeconds` whole seconds have passed since its
// beginning; within it `maxCalls` calls are allowed and every later one is refused (the count stays at
// maxCalls). Distances are taken on the wall clock regardless of direction, so a clock set back by more
// than a window also begins a new one. Thread-safe: one lock covers each decision and each removal.
class RequestThrottle
{
public:
    using Clock = std::function<std::chrono::system_clock::time_point()>;

    static constexpr int kDefaultWindowSeconds = 60;
    static constexpr int kDefaultMaxCalls = 65;

    explicit RequestThrottle(int windowSeconds = kDefaultWindowSeconds, int maxCalls = kDefaultMaxCalls,
                             Clock clock = {});

    // Whether the session's call may run; counts it when it may.
    bool authorize(const std::string &sessionId);
    // Forgets the session (no entry is no error).
    void sessionClosed(const std::string &sessionId);

    // The count of the session's current window, 0 when it has none (for tests and diagnostics).
    int countOf(const std::string &sessionId) const;

    // Whole seconds between two instants, whichever comes first: the distance in milliseconds rounded
    // half to even, then divided by 1000 and cut.
    static long long wholeSecondsApart(std::chrono::system_clock::time_point a,
                                       std::chrono::system_clock::time_point b);

private:
    struct Window
    {
        std::chrono::system_clock::time_point start;
        int count = 0;
    };

    const int m_windowSeconds;
    const int m_maxCalls;
    Clock m_clock;
    mutable std::mutex m_mutex;
    std::map<std::string, Window> m_windows;
};

} // namespace qlkb::appserver
