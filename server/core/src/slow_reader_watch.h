#pragma once
#include "client_registry.h"

#include <QElapsedTimer>

#include <vector>

namespace qlkb::server {

// The limits on a client's unread answers. A client is a slow reader when its socket holds more than
// the byte limit, or when answers have waited longer than the stall limit without the socket writing
// any of them. Network thread only.
class SlowReaderWatch
{
public:
    SlowReaderWatch(qint64 unreadLimitBytes, int stallLimitMs);

    // Hands frames to the client's socket. True when the client is over the byte limit now.
    bool send(Client &client, const QByteArray &frames);
    // The client's socket wrote some of its answers.
    void written(Client &client);
    // Clients whose answers have waited without progress longer than the stall limit.
    std::vector<quint64> stalled(const ClientRegistry &clients) const;
    // How often stalled() is worth asking.
    int checkIntervalMs() const;

private:
    qint64 m_unreadLimitBytes;
    int m_stallLimitMs;
    QElapsedTimer m_clock; // for the clients' lastWriteProgress
};

} // namespace qlkb::server
