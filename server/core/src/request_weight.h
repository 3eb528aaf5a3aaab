#pragma once
#include "wire/messages.h"

#include <unordered_map>

namespace qlkb::server {

// The memory a decoded request holds while it waits for a session: the message itself and what its
// texts, parameters and their values own (text counted as UTF-16). An estimate that is never below what
// the request takes, whatever its bytes on the wire were: a null parameter is a few bytes there.
qint64 requestWeight(const wire::Message &request);

// The weight of the requests waiting for a session, per connection and of all connections together,
// under a cap on each. Network thread only.
class QueuedRequestBytes
{
public:
    enum class Verdict { Taken, OverConnectionCap, OverTotalCap };

    QueuedRequestBytes(qint64 connectionCapBytes, qint64 totalCapBytes)
        : m_connectionCap(connectionCapBytes), m_totalCap(totalCapBytes)
    {
    }

    // Counts `bytes` more for `connection` unless that passes a cap; nothing is counted then.
    Verdict take(quint64 connection, qint64 bytes);
    // A request of `connection` weighing `bytes` left the queue.
    void release(quint64 connection, qint64 bytes);
    // The connection is gone with whatever it had waiting.
    void forget(quint64 connection);

    qint64 of(quint64 connection) const;
    qint64 total() const { return m_total; }

private:
    qint64 m_connectionCap;
    qint64 m_totalCap;
    qint64 m_total = 0;
    std::unordered_map<quint64, qint64> m_byConnection;
};

} // namespace qlkb::server
