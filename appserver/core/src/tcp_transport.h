#pragma once

#include "appserver_core/request_throttle.h"
#include "observer_hub.h"
#include "session_manager.h"

#include <QByteArray>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>

namespace qlkb::appserver {

// The TCP transport: one listening socket and a thread that accepts; every connection is one session,
// served by a thread of its own that reads a request frame, answers it and reads the next. Every call
// passes the throttle first. Blocking reads wait on the connection's own socket only, so no thread
// spins and nothing scans other connections.
class TcpTransport
{
public:
    static constexpr std::size_t kMaxConnections = 256;
    static constexpr int kSendTimeoutSeconds = 30;
    // Frames being received by all connections together may hold at most this much; a connection's
    // frames up to kUncountedFrameBytes are not counted.
    static constexpr std::size_t kMaxPendingFrameBytes = 256u * 1024 * 1024;
    static constexpr std::size_t kUncountedFrameBytes = 64 * 1024;

    TcpTransport(SessionManager &sessions, RequestThrottle &throttle, const ObserverHub &observers);
    ~TcpTransport();
    TcpTransport(const TcpTransport &) = delete;
    TcpTransport &operator=(const TcpTransport &) = delete;

    // Binds and listens on every local IPv4 address; false with the reason in *error.
    bool listen(std::uint16_t port, std::string *error);
    std::uint16_t port() const { return m_port; }
    // Starts accepting (after listen()).
    void start();
    // Stops accepting, shuts every connection down, detaches the connection map and waits until every
    // connection thread has ended (their sessions closed).
    void stop();
    // Shuts the connection down; its thread ends it. Any thread; an unknown id is ignored.
    void closeConnection(std::uint64_t id);

private:
    void acceptLoop();
    void serve(int fd, std::uint64_t id, std::string address, std::string port);
    bool answer(int fd, const QByteArray &json);
    // Reads a frame body of `length` bytes as it arrives (memory grows with what came, not with what the
    // length claims); false when the connection ends first.
    static bool readBody(int fd, std::uint32_t length, QByteArray &body);

    SessionManager &m_sessions;
    RequestThrottle &m_throttle;
    const ObserverHub &m_observers;
    int m_listenFd = -1;
    int m_wakeFd = -1;
    std::uint16_t m_port = 0;
    std::thread m_acceptThread;

    std::mutex m_mutex; // guards everything below
    std::condition_variable m_allEnded;
    std::map<std::uint64_t, int> m_connections; // id -> socket, while its thread serves it
    std::size_t m_live = 0;                     // connection threads not yet ended
    bool m_stopping = false;
    std::uint64_t m_nextId = 1;
    std::atomic<std::size_t> m_pendingFrameBytes{0};
};

} // namespace qlkb::appserver
