#pragma once
#include <QElapsedTimer>
#include <QTimer>

namespace qlkb::server {

// After a request is handed to a session or an answer comes back, the network thread keeps looking for
// events for a short while instead of sleeping: a short request's answer and the client's next request
// then need no wake-up of this thread.
class BusyPoll
{
public:
    BusyPoll();
    // Polls (again) for the next kBusyPollNs.
    void keepPolling();

private:
    static constexpr qint64 kBusyPollNs = 300 * 1000;

    QElapsedTimer m_clock;
    QTimer m_timer;          // zero interval: runs while the loop is busy polling
    qint64 m_lastBusyNs = 0; // clock time of the last request handed out or answered
};

} // namespace qlkb::server
