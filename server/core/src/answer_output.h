#pragma once
#include <QByteArray>

#include <atomic>
#include <mutex>
#include <system_error>

namespace qlkb::server {

// The sending side of one client's socket: the answers queued for it and the writes that take them out,
// under one lock, so that answers leave in the order they were queued whichever thread writes them.
//
// The network thread queues answers and writes what is queued. A database session that has an answer
// ready while nothing is queued for the client writes it itself (writeDirect), which spares the hand-off
// to the network thread and its wake-up; what the socket does not take stays queued for the network
// thread. Thread-safe.
class AnswerOutput
{
public:
    explicit AnswerOutput(int socket) : m_socket(socket) {}
    AnswerOutput(const AnswerOutput &) = delete;
    AnswerOutput &operator=(const AnswerOutput &) = delete;

    enum class Direct {
        NotTaken,   // something is queued already, or the output is closed: nothing was written or queued
        Written,    // the socket took everything
        LeftQueued, // the socket took part (or none) of it; the rest is queued for the network thread
    };
    // Writes `frames` at once when nothing is queued, without waiting; see Direct. Any thread.
    Direct writeDirect(const QByteArray &frames);

    // ---- network thread
    void queue(const QByteArray &frames);
    enum class Progress {
        Done,       // nothing is left queued
        WouldBlock, // the socket takes no more now
        Failed,     // the socket failed (see error)
    };
    // Writes what is queued until the socket takes no more. `wrote` says whether any byte went out.
    Progress write(bool &wrote, std::error_code &error);
    // No session writes from now on (the connection closes once the queue is written).
    void refuseDirect();
    // Drops what is queued; nothing is written after this returns, so the socket may be closed.
    void close();

    // Bytes queued and not yet taken by the socket. Any thread.
    qint64 bytesToWrite() const { return m_queuedBytes.load(std::memory_order_relaxed); }

private:
    // Under m_mutex: writes from m_out until it is empty or the socket takes no more.
    Progress writeQueued(bool &wrote, std::error_code &error);
    void setQueued(QByteArray out, qsizetype offset);

    const int m_socket;
    std::mutex m_mutex;
    QByteArray m_out; // under m_mutex; written from m_outOffset on
    qsizetype m_outOffset = 0;
    bool m_closed = false;        // under m_mutex
    bool m_directRefused = false; // under m_mutex
    std::atomic<qint64> m_queuedBytes{0};
};

} // namespace qlkb::server
