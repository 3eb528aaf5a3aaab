#pragma once
#include <asio/io_context.hpp>
#include <asio/steady_timer.hpp>

#include <QtGlobal>

#include <chrono>
#include <deque>
#include <functional>
#include <utility>

namespace qlkb::server {

// The time limit on logging in (LoginGate::kLoginTimeLimitMs): the connections not logged in yet, in
// accept order, which is the order of their deadlines, under one timer. Network thread only.
class LoginDeadlines
{
public:
    // Called for each connection whose deadline has passed; it decides whether that one logged in.
    using Expired = std::function<void(quint64 handle)>;

    LoginDeadlines(asio::io_context &context, Expired expired);

    // The connection has just been accepted.
    void add(quint64 handle);
    // Forgets every deadline (the server stops).
    void clear();

private:
    void arm();
    void check();

    asio::steady_timer m_timer;
    Expired m_expired;
    std::deque<std::pair<std::chrono::steady_clock::time_point, quint64>> m_deadlines;
    bool m_armed = false;
};

} // namespace qlkb::server
