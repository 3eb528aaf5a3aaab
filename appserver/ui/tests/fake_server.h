#pragma once
// A stand-in for the mobile data server in the monitor's tests: it reports connections and sessions from
// threads of its own, as the server's connection threads do, and records the closes it is asked for.
#include "appserver_core/connection_events.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace qlkb::appserver::testing {

class FakeServer : public ConnectionControl
{
public:
    explicit FakeServer(std::shared_ptr<ConnectionObserver> observer) : m_observer(std::move(observer)) {}

    // Closes as the server does: the close is reported through the observer, here on the calling thread,
    // which is the hardest case for the monitor (it must hold no lock while asking).
    void closeConnection(std::uint64_t connectionId) override
    {
        {
            std::lock_guard lock(m_lock);
            m_closed.push_back(connectionId);
        }
        m_observer->connectionClosed(connectionId);
    }

    std::vector<std::uint64_t> closed() const
    {
        std::lock_guard lock(m_lock);
        return m_closed;
    }

    // Runs `work` on a server thread and waits for it.
    static void onServerThread(const std::function<void()> &work)
    {
        std::thread thread(work);
        thread.join();
    }

    // A TCP client arrives: its session first, then its connection, both reported on a server thread.
    void connect(std::uint64_t id, const QString &address, const QString &port, const QString &session)
    {
        onServerThread([&] {
            if (!session.isEmpty())
                m_observer->sessionOpened(session);
            m_observer->connectionOpened({id, address, port, session});
        });
    }

    // The client goes: its connection closes, then its session.
    void disconnect(std::uint64_t id, const QString &session)
    {
        onServerThread([&] {
            m_observer->connectionClosed(id);
            if (!session.isEmpty())
                m_observer->sessionClosed(session);
        });
    }

    ConnectionObserver &observer() { return *m_observer; }

private:
    std::shared_ptr<ConnectionObserver> m_observer;
    mutable std::mutex m_lock;
    std::vector<std::uint64_t> m_closed;
};

} // namespace qlkb::appserver::testing
