#include "network_loop.h"

#include <asio/executor_work_guard.hpp>
#include <asio/post.hpp>

#include <future>

namespace qlkb::server {

NetworkLoop::NetworkLoop()
{
    m_thread = std::thread([this] {
        auto keepRunning = asio::make_work_guard(m_context);
        m_context.run();
    });
}

NetworkLoop::~NetworkLoop()
{
    stop();
}

void NetworkLoop::post(std::function<void()> fn)
{
    asio::post(m_context, std::move(fn));
}

void NetworkLoop::runAndWait(const std::function<void()> &fn)
{
    if (onLoopThread() || !m_thread.joinable()) {
        fn();
        return;
    }
    std::promise<void> done;
    asio::post(m_context, [&] {
        fn();
        done.set_value();
    });
    done.get_future().wait();
}

void NetworkLoop::postAfter(std::chrono::milliseconds delay, std::function<void()> fn)
{
    auto timer = std::make_shared<asio::steady_timer>(m_context, delay);
    timer->async_wait([timer, fn = std::move(fn)](const std::error_code &error) {
        if (!error)
            fn();
    });
}

void NetworkLoop::stop()
{
    if (!m_thread.joinable())
        return;
    m_context.stop();
    m_thread.join();
}

RepeatingTimer::RepeatingTimer(asio::io_context &context, std::chrono::milliseconds interval,
                               std::function<void()> fn)
    : m_timer(context), m_interval(interval), m_fn(std::move(fn)), m_alive(std::make_shared<bool>(true))
{
    arm();
}

RepeatingTimer::~RepeatingTimer()
{
    *m_alive = false;
    m_timer.cancel();
}

void RepeatingTimer::arm()
{
    m_timer.expires_after(m_interval);
    m_timer.async_wait([this, alive = m_alive](const std::error_code &error) {
        if (error || !*alive)
            return;
        arm();
        m_fn();
    });
}

} // namespace qlkb::server
