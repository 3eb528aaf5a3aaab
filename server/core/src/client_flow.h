#pragma once
#include <QtGlobal>

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace qlkb::server {

// One client's answers on their way out, shared between the network thread and the session running
// the client's request. Thread-safe.
//
// A session stops producing the client's answers while too many are unsent, and sleeps until the
// network thread makes room (hands answers to the socket, sees the socket write) or cancels the flow.
// The network thread takes the lock only while a session waits.
class ClientFlow
{
public:
    // ---- network thread
    // Above this many unsent bytes a session pauses the client's answers. Set before the first request.
    void setPauseAbove(qint64 bytes) { m_pauseAbove = bytes; }
    qint64 pauseAbove() const { return m_pauseAbove; }
    // The client is gone or the server stops: the running request ends early.
    void cancel();
    // Answer bytes queued by the session have been handed to the socket.
    void handedToSocket(qint64 bytes);
    // Bytes the socket holds unwritten.
    void setSocketBacklog(qint64 bytes);

    // ---- session
    bool cancelled() const { return m_cancelled.load(); }
    // Answer bytes posted to the network thread and not yet handed to the socket.
    void queue(qint64 bytes) { m_queuedBytes += bytes; }
    qint64 queuedBytes() const { return m_queuedBytes.load(); }
    // Returns once the client's unsent answers are within the pause limit, or the flow is cancelled.
    void waitForRoom();
    // Sessions paused in waitForRoom() now.
    int waiting() const { return m_waiters.load(); }

private:
    bool hasRoom() const { return m_queuedBytes.load() + m_socketBacklog.load() <= m_pauseAbove; }
    void wakeWaiter();

    std::atomic<bool> m_cancelled{false};
    std::atomic<qint64> m_queuedBytes{0};
    std::atomic<qint64> m_socketBacklog{0};
    qint64 m_pauseAbove = 4 * 1024 * 1024;
    std::atomic<int> m_waiters{0};
    std::mutex m_mutex;
    std::condition_variable m_room;
};

} // namespace qlkb::server
