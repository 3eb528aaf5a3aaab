#pragma once

#include "session_manager.h"

#include <cstdint>
#include <future>
#include <memory>
#include <string>
#include <thread>

namespace httplib {
class Server;
struct Request;
struct Response;
} // namespace httplib

namespace qlkb::appserver {

// The HTTP transport (cpp-httplib): calls under /datasnap/rest/TServerMethods1/, the session named by the
// "Pragma: dssession=<id>" header. Sessions never expire; at most kMaxSessions live at once. Never
// throttled. Requests run on the HTTP server's threads.
class HttpTransport
{
public:
    static constexpr std::size_t kMaxSessions = 256;
    static constexpr std::size_t kMaxBodyBytes = 16u * 1024 * 1024;
    static constexpr int kThreads = 64;
    static constexpr int kListenBacklog = 128;

    explicit HttpTransport(SessionManager &sessions);
    ~HttpTransport();
    HttpTransport(const HttpTransport &) = delete;
    HttpTransport &operator=(const HttpTransport &) = delete;

    bool listen(std::uint16_t port, std::string *error);
    std::uint16_t port() const { return m_port; }
    void start();
    void stop();

private:
    void handle(const httplib::Request &request, httplib::Response &response);
    // Listening thread: the library's loop runs, or has returned without running; start() goes on.
    void loopStarted();

    SessionManager &m_sessions;
    std::unique_ptr<httplib::Server> m_server;
    std::thread m_thread;
    std::promise<void> m_loopStarted; // fulfilled by loopStarted()
    bool m_loopStartTold = false;     // listening thread, while it runs
    std::uint16_t m_port = 0;
    int m_listenSocket = -1;
};

// The session id in a Pragma header's items ("dssession=ABC,dssessionexpires=..."); empty when none.
std::string sessionIdFromPragma(const std::string &pragma);

} // namespace qlkb::appserver
