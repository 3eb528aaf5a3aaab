#pragma once

#include "appserver_core/mobile_request.h"
#include "appserver_core/server_methods.h"
#include "observer_hub.h"

#include <QJsonArray>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace qlkb::appserver {

enum class Transport { Tcp, Http };

// One client session: its id and its server object, made at the session's first call. Calls of one
// session run one after another (an HTTP client may send several at once).
class Session
{
public:
    Session(std::string id, Transport transport, std::string databasePath)
        : m_id(std::move(id)), m_transport(transport), m_databasePath(std::move(databasePath))
    {
    }

    const std::string &id() const { return m_id; }
    Transport transport() const { return m_transport; }

    std::string call(const MobileRequest &request)
    {
        std::lock_guard lock(m_mutex);
        if (!m_object)
            m_object = std::make_unique<ServerMethods>(m_databasePath);
        return m_object->call(request);
    }

private:
    const std::string m_id;
    const Transport m_transport;
    const std::string m_databasePath;
    std::mutex m_mutex;
    std::unique_ptr<ServerMethods> m_object;
};

// The live sessions of both transports. Opening and closing report to the observer; closing also runs
// the closed hook (the throttle forgets the session). Thread-safe.
class SessionManager
{
public:
    SessionManager(std::string databasePath, const ObserverHub &observers)
        : m_databasePath(std::move(databasePath)), m_observers(observers)
    {
    }

    void setClosedHook(std::function<void(const std::string &)> hook) { m_closedHook = std::move(hook); }

    // A new session, or null when `transport` already has `limit` live sessions.
    std::shared_ptr<Session> open(Transport transport, std::size_t limit);
    std::shared_ptr<Session> find(const std::string &id) const;
    // Ends the session: false when there is none of that id. Its server object goes when the last call
    // holding it returns.
    bool close(const std::string &id);
    void closeAll();
    std::size_t count(Transport transport) const;

private:
    static std::string newId();

    const std::string m_databasePath;
    const ObserverHub &m_observers;
    std::function<void(const std::string &)> m_closedHook;
    mutable std::mutex m_mutex;
    std::map<std::string, std::shared_ptr<Session>> m_sessions;
};

} // namespace qlkb::appserver
