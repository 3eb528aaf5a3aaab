#include "slow_reader_watch.h"

#include "net/frame_channel.h"

#include <algorithm>

namespace qlkb::server {

SlowReaderWatch::SlowReaderWatch(qint64 unreadLimitBytes, int stallLimitMs)
    : m_unreadLimitBytes(unreadLimitBytes), m_stallLimitMs(stallLimitMs)
{
    m_clock.start();
}

bool SlowReaderWatch::send(Client &c, const QByteArray &frames)
{
    if (c.channel->bytesToWrite() == 0)
        c.lastWriteProgress = m_clock.elapsed();
    c.channel->sendEncoded(frames);
    const qint64 backlog = c.channel->bytesToWrite();
    c.flow->setSocketBacklog(backlog);
    return backlog > m_unreadLimitBytes;
}

void SlowReaderWatch::written(Client &c)
{
    c.flow->setSocketBacklog(c.channel->bytesToWrite());
    c.lastWriteProgress = m_clock.elapsed();
}

std::vector<quint64> SlowReaderWatch::stalled(const ClientRegistry &clients) const
{
    const qint64 now = m_clock.elapsed();
    std::vector<quint64> out;
    for (const auto &[h, c] : clients.all())
        if (c.channel->bytesToWrite() > 0 && now - c.lastWriteProgress > m_stallLimitMs)
            out.push_back(h);
    return out;
}

int SlowReaderWatch::checkIntervalMs() const
{
    return std::clamp(m_stallLimitMs / 4, 10, 1000);
}

} // namespace qlkb::server
