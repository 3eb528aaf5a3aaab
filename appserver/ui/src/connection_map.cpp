/*
 * Keeps a locked record of the TCP connections that server threads report and passes each change
 * to a UI sink as a queued call, so the sink runs on the receiver's thread. State moves from
 * Waiting to Attached to Detached. Events count only while Attached, and attach works only from
 * Waiting, so a detached map never attaches again. Closes go to the ConnectionControl, whose
 * pointer is read under m_lock and called after the lock is released. Session events are not
 * stored, only passed on.
 */
#include "appserver_ui/connection_map.h"

#include <QMetaObject>
#include <QObject>

#include <utility>

namespace qlkb::appserver {

void ConnectionMap::setControl(ConnectionControl *control)
{
    std::lock_guard lock(m_lock);
    m_control = control;
}

// Only the first call, made from Waiting, succeeds; later calls, including any after detach,
// return false and keep the old receiver and sink.
bool ConnectionMap::attach(QObject *receiver, ConnectionRowSink *sink)
{
    std::lock_guard lock(m_lock);
    if (m_state != State::Waiting)
        return false;
    m_state = State::Attached;
    m_receiver = receiver;
    m_sink = sink;
    return true;
}

void ConnectionMap::detach()
{
    std::map<std::uint64_t, TcpConnectionInfo> dropped;
    {
        std::lock_guard lock(m_lock);
        // Detached is final, and with the map emptied every lookup and close request afterwards
        // finds nothing.
        m_state = State::Detached;
        m_receiver = nullptr;
        m_sink = nullptr;
        dropped.swap(m_connections);
    }
    // The entries are freed outside the lock.
}

bool ConnectionMap::isAttached() const
{
    std::lock_guard lock(m_lock);
    return m_state == State::Attached;
}

std::optional<QString> ConnectionMap::sessionOf(std::uint64_t connectionId) const
{
    std::lock_guard lock(m_lock);
    const auto found = m_connections.find(connectionId);
    if (found == m_connections.end())
        return std::nullopt;
    // The id may be empty for a connection that carries no session.
    return found->second.sessionId;
}

std::optional<std::uint64_t> ConnectionMap::findConnectionBySession(const QString &sessionId) const
{
    std::lock_guard lock(m_lock);
    return findLocked(sessionId);
}

// The caller must hold m_lock. The scan runs in id order and returns the first match; an empty id
// matches nothing, even a connection whose session is empty.
std::optional<std::uint64_t> ConnectionMap::findLocked(const QString &sessionId) const
{
    if (sessionId.isEmpty())
        return std::nullopt;
    for (const auto &[id, connection] : m_connections)
        if (connection.sessionId == sessionId)
            return id;
    return std::nullopt;
}

bool ConnectionMap::closeConnection(std::uint64_t connectionId)
{
    ConnectionControl *control = nullptr;
    {
        std::lock_guard lock(m_lock);
        // After detach the map is empty, so every close request fails here.
        if (!m_connections.contains(connectionId))
            return false;
        control = m_control;
    }
    if (!control)
        return false;
    // Outside the lock: the server may report the close on this very thread.
    control->closeConnection(connectionId);
    // True means the request was passed on, not that the connection has closed yet.
    return true;
}

bool ConnectionMap::forceConnectionClose(const QString &sessionId)
{
    ConnectionControl *control = nullptr;
    std::optional<std::uint64_t> connectionId;
    {
        std::lock_guard lock(m_lock);
        // Both values are read under one lock, but the close is sent after it is released, as in
        // closeConnection.
        connectionId = findLocked(sessionId);
        control = m_control;
    }
    if (!connectionId || !control)
        return false;
    control->closeConnection(*connectionId);
    return true;
}

// Posting under the lock keeps the sink's calls in the order of the map's changes, and detach() cannot
// slip between the check and the post, so the receiver is alive whenever something is posted to it.
void ConnectionMap::connectionOpened(const TcpConnectionInfo &connection)
{
    std::lock_guard lock(m_lock);
    if (m_state != State::Attached)
        return;
    // emplace leaves an existing id untouched, so an open reported twice posts one row.
    if (!m_connections.emplace(connection.connectionId, connection).second)
        return; // already listed
    QMetaObject::invokeMethod(
        m_receiver, [sink = m_sink, connection] { sink->appendConnectionRow(connection); },
        Qt::QueuedConnection);
}

void ConnectionMap::connectionClosed(std::uint64_t connectionId)
{
    std::lock_guard lock(m_lock);
    if (m_state != State::Attached)
        return;
    // erase returns the number removed, 0 or 1 for a map.
    if (m_connections.erase(connectionId) == 0)
        return; // opened before the map existed: it has no row
    QMetaObject::invokeMethod(
        m_receiver, [sink = m_sink, connectionId] { sink->removeConnectionRow(connectionId); },
        Qt::QueuedConnection);
}

void ConnectionMap::sessionOpened(const QString &sessionId)
{
    syncSession(sessionId, true);
}

void ConnectionMap::sessionClosed(const QString &sessionId)
{
    syncSession(sessionId, false);
}

// Empty ids are dropped before locking. Nothing is recorded, so a session reported twice reaches
// the sink twice and the sink decides whether it is new.
void ConnectionMap::syncSession(const QString &sessionId, bool add)
{
    if (sessionId.isEmpty())
        return;
    std::lock_guard lock(m_lock);
    if (m_state != State::Attached)
        return;
    QMetaObject::invokeMethod(
        m_receiver, [sink = m_sink, sessionId, add] { sink->syncSessionRow(sessionId, add); },
        Qt::QueuedConnection);
}

} // namespace qlkb::appserver
