#pragma once

#include "appserver_core/connection_events.h"

#include <memory>
#include <mutex>

namespace qlkb::appserver {

// The optional observer of connections and sessions. An event takes its own reference to the observer
// and calls it outside any lock, so detaching never waits for an event in flight (whose observer may be
// waiting for the very thread that detaches) and an observer lives until its last event has returned.
// Exceptions thrown by the observer are swallowed: a connection proceeds whatever the monitor does.
class ObserverHub
{
public:
    void set(std::shared_ptr<qlkb::appserver::ConnectionObserver> observer)
    {
        std::lock_guard lock(m_mutex);
        m_observer = std::move(observer);
    }

    template <typename Event> void report(Event &&event) const
    {
        std::shared_ptr<qlkb::appserver::ConnectionObserver> observer;
        {
            std::lock_guard lock(m_mutex);
            observer = m_observer;
        }
        if (!observer)
            return;
        try {
            event(*observer);
        } catch (...) {
        }
    }

private:
    mutable std::mutex m_mutex;
    std::shared_ptr<qlkb::appserver::ConnectionObserver> m_observer;
};

} // namespace qlkb::appserver
