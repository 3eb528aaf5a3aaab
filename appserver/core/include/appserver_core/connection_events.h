#pragma once

#include <QString>

#include <cstdint>

namespace qlkb::appserver {

// A TCP connection of the mobile data server as the monitor window lists it.
struct TcpConnectionInfo
{
    std::uint64_t connectionId = 0;
    QString clientAddress; // the peer's IP address; empty when it is not known
    QString clientPort;    // the peer's port, as text
    QString sessionId;     // the session the connection carries; empty when it has none
};

// What the server reports about its connections and sessions. The calls arrive on server threads;
// an implementation hands them over to its own thread. A connection's close is reported after its open,
// from the same thread.
class ConnectionObserver
{
public:
    virtual ~ConnectionObserver() = default;
    virtual void connectionOpened(const TcpConnectionInfo &connection) = 0;
    virtual void connectionClosed(std::uint64_t connectionId) = 0;
    // Sessions of both transports, TCP and HTTP.
    virtual void sessionOpened(const QString &sessionId) = 0;
    virtual void sessionClosed(const QString &sessionId) = 0;
};

// What an operator may do to a connection. Callable from any thread; a connection that is gone is ignored.
// The close is reported through ConnectionObserver::connectionClosed like any other.
class ConnectionControl
{
public:
    virtual ~ConnectionControl() = default;
    virtual void closeConnection(std::uint64_t connectionId) = 0;
};

} // namespace qlkb::appserver
