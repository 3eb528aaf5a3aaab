/*
 * Tracks, on the network thread, how many bytes each client's socket still holds unwritten, and
 * the sum over all clients, and from these picks the clients that read too slowly. Every call that
 * touches a client's socket ends in count(): it reads the backlog, hands it to the client's flow
 * and moves m_totalBacklog by the change, so the total stays the sum of the countedBacklog values
 * until forget() takes one out. lastWriteProgress, kept in m_clock's milliseconds, is what
 * stalled() measures against.
 */
#include "slow_reader_watch.h"

#include <algorithm>
#include <functional>
#include <utility>

namespace qlkb::server {

SlowReaderWatch::SlowReaderWatch(qint64 unreadLimitBytes, qint64 unreadTotalLimitBytes, int stallLimitMs)
    : m_unreadLimitBytes(unreadLimitBytes), m_unreadTotalLimitBytes(unreadTotalLimitBytes),
      m_stallLimitMs(stallLimitMs)
{
    m_clock.start();
}

bool SlowReaderWatch::send(Client &c, const QByteArray &frames)
{
    // As counted: answers a session queued itself count from when the network thread hears of them.
    if (c.countedBacklog == 0)
        c.lastWriteProgress = m_clock.elapsed();
    c.connection->send(frames);
    count(c);
    return c.countedBacklog > m_unreadLimitBytes;
}

bool SlowReaderWatch::queuedBySession(Client &c)
{
    c.lastWriteProgress = m_clock.elapsed();
    count(c);
    return c.countedBacklog > m_unreadLimitBytes;
}

void SlowReaderWatch::written(Client &c)
{
    count(c);
    c.lastWriteProgress = m_clock.elapsed();
}

void SlowReaderWatch::forget(Client &c)
{
    m_totalBacklog -= c.countedBacklog;
    c.countedBacklog = 0;
}

void SlowReaderWatch::count(Client &c)
{
    const qint64 backlog = c.connection->bytesToWrite();
    c.flow->setSocketBacklog(backlog);
    m_totalBacklog += backlog - c.countedBacklog;
    c.countedBacklog = backlog;
}

std::vector<quint64> SlowReaderWatch::largestOverTotal(const ClientRegistry &clients) const
{
    std::vector<std::pair<qint64, quint64>> bySize; // (unread bytes, handle)
    for (const auto &[h, c] : clients.all())
        if (c.countedBacklog > 0)
            bySize.emplace_back(c.countedBacklog, h);
    // Largest first, so that as few clients as possible are named. For example, backlogs of 5, 3
    // and 1 MB against a 4 MB total make 9 MB; taking out the 5 MB client leaves 4 MB, which fits,
    // so only that client is returned.
    std::sort(bySize.begin(), bySize.end(), std::greater<>());
    std::vector<quint64> out;
    qint64 total = m_totalBacklog;
    for (const auto &[bytes, h] : bySize) {
        if (total <= m_unreadTotalLimitBytes)
            break;
        out.push_back(h);
        total -= bytes;
    }
    return out;
}

std::vector<quint64> SlowReaderWatch::stalled(const ClientRegistry &clients) const
{
    const qint64 now = m_clock.elapsed();
    std::vector<quint64> out;
    for (const auto &[h, c] : clients.all())
        if (c.countedBacklog > 0 && now - c.lastWriteProgress > m_stallLimitMs)
            out.push_back(h);
    return out;
}

int SlowReaderWatch::checkIntervalMs() const
{
    // A quarter of the stall limit, kept between 10 ms and 1 s: a 300 ms limit gives 75.
    return std::clamp(m_stallLimitMs / 4, 10, 1000);
}

} // namespace qlkb::server
