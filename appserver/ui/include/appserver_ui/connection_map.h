#pragma once

#include "appserver_core/connection_events.h"

#include <QString>

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>

class QObject;

namespace qlkb::appserver {

// Where the map's changes are shown: the monitor's rows. Called only on the thread of the receiver
// object given to ConnectionMap::attach.
class ConnectionRowSink
{
public:
    virtual ~ConnectionRowSink() = default;
    virtual void appendConnectionRow(const TcpConnectionInfo &connection) = 0;
    virtual void removeConnectionRow(std::uint64_t connectionId) = 0;
    virtual void syncSessionRow(const QString &sessionId, bool add) = 0;
};

// The server's TCP connections as the monitor knows them, keyed by connection id with the session each
// carries, guarded by one lock. It is the observer the server reports to: every event changes the map
// under the lock and hands the row change to the sink's thread as a queued call, posted under the same
// lock, so the calls reach the sink in the order the map changed (a connection's row is appended before
// it is removed). The lock is never held while calling the server or waiting for another thread.
//
// Life: waiting (no map; events are ignored) -> attached (attach) -> detached (detach; events are
// ignored for good). Shared by the monitor and the server, so a server thread that still reports after
// the monitor is gone finds a detached map and nothing else. Every member may be called on any thread.
class ConnectionMap final : public ConnectionObserver
{
public:
    // The server's connection control, used by the closes below; none: nothing is closed. It must stay
    // valid while the map is attached, or be replaced first.
    void setControl(ConnectionControl *control);

    // Creates the empty map; the sink's changes are posted to `receiver`, which must not be destroyed
    // before detach() has returned. Only the first call does something: false when the map is already
    // attached or has been detached.
    bool attach(QObject *receiver, ConnectionRowSink *sink);
    // Drops the map and the sink; from now on every event and close is ignored. A second call does nothing.
    void detach();
    bool isAttached() const;

    // The session the connection carries: empty when it carries none; nothing when there is no map or
    // the connection is not in it.
    std::optional<QString> sessionOf(std::uint64_t connectionId) const;
    // The first connection that carries the (non-empty) session; nothing when there is none or no map.
    std::optional<std::uint64_t> findConnectionBySession(const QString &sessionId) const;

    // Asks the server to close the connection when the map holds it; true when asked. The close comes
    // back as connectionClosed.
    bool closeConnection(std::uint64_t connectionId);
    // Closes the connection that carries the session, when there is one; true when asked. Meant for
    // the request throttle on a server thread: touches no control.
    bool forceConnectionClose(const QString &sessionId);

    void connectionOpened(const TcpConnectionInfo &connection) override;
    void connectionClosed(std::uint64_t connectionId) override;
    void sessionOpened(const QString &sessionId) override;
    void sessionClosed(const QString &sessionId) override;

private:
    enum class State { Waiting, Attached, Detached };

    std::optional<std::uint64_t> findLocked(const QString &sessionId) const;
    void syncSession(const QString &sessionId, bool add);

    mutable std::mutex m_lock;
    State m_state = State::Waiting;
    std::map<std::uint64_t, TcpConnectionInfo> m_connections;
    QObject *m_receiver = nullptr;
    ConnectionRowSink *m_sink = nullptr;
    ConnectionControl *m_control = nullptr;
};

} // namespace qlkb::appserver
