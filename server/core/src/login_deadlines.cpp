#include "login_deadlines.h"

#include "login_gate.h"

namespace qlkb::server {

LoginDeadlines::LoginDeadlines(asio::io_context &context, Expired expired)
    : m_timer(context), m_expired(std::move(expired))
{
}

void LoginDeadlines::add(quint64 handle)
{
    m_deadlines.emplace_back(
        std::chrono::steady_clock::now() + std::chrono::milliseconds(LoginGate::kLoginTimeLimitMs), handle);
    arm();
}

void LoginDeadlines::clear()
{
    m_deadlines.clear();
    m_timer.cancel();
    m_armed = false;
}

void LoginDeadlines::arm()
{
    if (m_armed || m_deadlines.empty())
        return;
    m_armed = true;
    m_timer.expires_at(m_deadlines.front().first);
    m_timer.async_wait([this](const std::error_code &error) {
        if (error)
            return; // cleared
        m_armed = false;
        check();
    });
}

void LoginDeadlines::check()
{
    const auto now = std::chrono::steady_clock::now();
    while (!m_deadlines.empty() && m_deadlines.front().first <= now) {
        const quint64 handle = m_deadlines.front().second;
        m_deadlines.pop_front();
        m_expired(handle);
    }
    arm();
}

} // namespace qlkb::server
