#pragma once
#include <asio/io_context.hpp>
#include <asio/steady_timer.hpp>

#include <chrono>
#include <functional>
#include <memory>
#include <thread>

namespace qlkb::server {

// The server's network thread: one event loop (epoll) that waits on every client socket, the listening
// socket, the timers and the work the database sessions hand back. Waiting costs the same whatever the
// number of connections, and a hand-off from another thread wakes the loop once at most.
//
// The thread runs from construction until stop() (or destruction). post() and runAndWait() are
// thread-safe; the rest is for the network thread.
class NetworkLoop
{
public:
    NetworkLoop();
    ~NetworkLoop();
    NetworkLoop(const NetworkLoop &) = delete;
    NetworkLoop &operator=(const NetworkLoop &) = delete;

    asio::io_context &context() { return m_context; }
    bool onLoopThread() const { return std::this_thread::get_id() == m_thread.get_id(); }

    // Runs `fn` on the network thread, after what is queued there already. Dropped once stopped.
    void post(std::function<void()> fn);
    // Runs `fn` on the network thread and returns when it has run (at once when called there).
    void runAndWait(const std::function<void()> &fn);
    // Runs `fn` on the network thread after `delay`. Dropped once stopped.
    void postAfter(std::chrono::milliseconds delay, std::function<void()> fn);
    // Ends the thread; queued and timed work not yet run is dropped.
    void stop();

private:
    asio::io_context m_context{1};
    std::thread m_thread;
};

// Runs a function on the network thread every interval until stopped or destroyed. Network thread only.
class RepeatingTimer
{
public:
    RepeatingTimer(asio::io_context &context, std::chrono::milliseconds interval, std::function<void()> fn);
    ~RepeatingTimer();

private:
    void arm();

    asio::steady_timer m_timer;
    std::chrono::milliseconds m_interval;
    std::function<void()> m_fn;
    std::shared_ptr<bool> m_alive; // false once destroyed: a wait that completes after it does nothing
};

} // namespace qlkb::server
