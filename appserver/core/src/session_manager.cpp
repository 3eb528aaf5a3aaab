/*
 * Keeps the live sessions of both transports in a map keyed by a random id and guarded by one
 * mutex. open counts the transport's sessions and refuses at the limit. close erases the entry,
 * then runs the closed hook and tells the observer, both outside the lock. A call already holding
 * a Session pointer keeps it alive after close.
 */
#include "session_manager.h"

#include <QString>

#include <random>
#include <vector>

namespace qlkb::appserver {

std::string SessionManager::newId()
{
    // HTTP clients name their session by its id alone: it must not be guessable.
    static std::mutex mutex;
    static std::random_device device;
    // The one random_device is shared by every caller, so its draws are serialized.
    std::lock_guard lock(mutex);
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string id;
    // Each of four draws contributes its low 32 bits as 8 hex digits, giving a 32-character
    // uppercase id.
    for (int i = 0; i < 4; ++i) {
        const unsigned int bits = device();
        for (int shift = 28; shift >= 0; shift -= 4)
            id += kHex[(bits >> shift) & 0xF];
    }
    return id;
}

std::shared_ptr<Session> SessionManager::open(Transport transport, std::size_t limit)
{
    std::shared_ptr<Session> session;
    {
        std::lock_guard lock(m_mutex);
        std::size_t live = 0;
        for (const auto &entry : m_sessions)
            live += entry.second->transport() == transport ? 1 : 0;
        // A limit of 0 refuses every open.
        if (live >= limit)
            return nullptr;
        std::string id = newId();
        // A new id is drawn until it clashes with no live session.
        while (m_sessions.count(id) != 0)
            id = newId();
        session = std::make_shared<Session>(id, transport, m_databasePath);
        m_sessions.emplace(id, session);
    }
    const QString id = QString::fromStdString(session->id());
    m_observers.report([&id](qlkb::appserver::ConnectionObserver &o) { o.sessionOpened(id); });
    return session;
}

std::shared_ptr<Session> SessionManager::find(const std::string &id) const
{
    std::lock_guard lock(m_mutex);
    const auto it = m_sessions.find(id);
    return it == m_sessions.end() ? nullptr : it->second;
}

bool SessionManager::close(const std::string &id)
{
    {
        std::lock_guard lock(m_mutex);
        // Only the caller whose erase succeeded runs the hook and the report, so two closes of one
        // id report once.
        if (m_sessions.erase(id) == 0)
            return false;
    }
    if (m_closedHook)
        m_closedHook(id);
    const QString text = QString::fromStdString(id);
    m_observers.report([&text](qlkb::appserver::ConnectionObserver &o) { o.sessionClosed(text); });
    return true;
}

void SessionManager::closeAll()
{
    // The ids are copied first because close takes the mutex itself.
    std::vector<std::string> ids;
    {
        std::lock_guard lock(m_mutex);
        for (const auto &entry : m_sessions)
            ids.push_back(entry.first);
    }
    for (const std::string &id : ids)
        close(id);
}

std::size_t SessionManager::count(Transport transport) const
{
    std::lock_guard lock(m_mutex);
    std::size_t n = 0;
    for (const auto &entry : m_sessions)
        n += entry.second->transport() == transport ? 1 : 0;
    return n;
}

} // namespace qlkb::appserver
