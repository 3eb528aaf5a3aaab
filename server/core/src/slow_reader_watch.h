#pragma once
#include "client_registry.h"

#include <QElapsedTimer>

#include <vector>

namespace qlkb::server {

// The limits on a client's unread answers. A client is a slow reader when its socket holds more than
// the byte limit, or when answers have waited longer than the stall limit without the socket writing
// any of them. The unread answers of all clients together have a limit too. Network thread only.
class SlowReaderWatch
{
public:
    SlowReaderWatch(qint64 unreadLimitBytes, qint64 unreadTotalLimitBytes, int stallLimitMs);

    // Hands frames to the client's socket. True when the client is over the byte limit now.
    bool send(Client &client, const QByteArray &frames);
    // A session queued answers on the client's socket itself, which held none before. True when the
    // client is over the byte limit now.
    bool queuedBySession(Client &client);
    // The client's socket wrote some of its answers.
    void written(Client &client);
    // The client is gone: its unread answers no longer count.
    void forget(Client &client);
    // Whether the unread answers of all clients together are over their limit.
    bool overTotal() const { return m_totalBacklog > m_unreadTotalLimitBytes; }
    // The clients holding the most unread answers, as many as must go for the rest to fit the total.
    std::vector<quint64> largestOverTotal(const ClientRegistry &clients) const;
    // Clients whose answers have waited without progress longer than the stall limit.
    std::vector<quint64> stalled(const ClientRegistry &clients) const;
    // How often stalled() is worth asking.
    int checkIntervalMs() const;

private:
    void count(Client &client);

    qint64 m_unreadLimitBytes;
    qint64 m_unreadTotalLimitBytes;
    qint64 m_totalBacklog = 0;
    int m_stallLimitMs;
    QElapsedTimer m_clock; // for the clients' lastWriteProgress
};

} // namespace qlkb::server
