/*
 * Estimates the memory a queued request holds and keeps per-connection and total sums of those
 * estimates, each under its own cap. requestWeight picks the message's alternative with std::visit
 * and adds what its texts, byte values and parameter lists own to the message's fixed size. The
 * caller passes that number to take() when the request is queued and to release() when it leaves
 * the queue. forget() drops a connection's whole sum at once.
 */
#include "request_weight.h"

#include <algorithm>
#include <type_traits>

namespace qlkb::server {

namespace {

// Every heap block (a string's, a list's) is counted with this much for its header and the allocator.
constexpr qint64 kBlockBytes = 32;

qint64 weigh(const QString &text)
{
    // An empty string counts nothing; otherwise each UTF-16 unit counts two bytes, so "abc" weighs
    // 32 + 6 = 38.
    return text.isEmpty() ? 0 : kBlockBytes + 2 * qint64(text.size());
}

qint64 weigh(const wire::Value &value)
{
    // A value holding both bytes and text is charged for both.
    const qint64 bytes = value.bytesValue().isEmpty() ? 0 : kBlockBytes + qint64(value.bytesValue().size());
    return weigh(value.textValue()) + bytes;
}

qint64 weigh(const wire::ParamList &params)
{
    if (params.isEmpty())
        return 0;
    // One block for the list's array plus each Param's inline size; what names and values own is
    // added in the loop.
    qint64 total = kBlockBytes + qint64(params.size()) * qint64(sizeof(wire::Param));
    for (const wire::Param &p : params)
        total += weigh(p.name) + weigh(p.value);
    return total;
}

} // namespace

qint64 requestWeight(const wire::Message &request)
{
    const qint64 owned = std::visit(
        [](const auto &m) -> qint64 {
            using M = std::decay_t<decltype(m)>;
            if constexpr (std::is_same_v<M, wire::Select> || std::is_same_v<M, wire::Execute>)
                return weigh(m.database) + weigh(m.sql) + weigh(m.params);
            else if constexpr (std::is_same_v<M, wire::TransactionBegin>)
                return weigh(m.database) + weigh(m.name);
            else if constexpr (std::is_same_v<M, wire::TransactionEnd>)
                return weigh(m.database);
            else if constexpr (std::is_same_v<M, wire::BlobFetch>)
                return weigh(m.database) + weigh(m.table) + weigh(m.field) + weigh(m.where);
            else if constexpr (std::is_same_v<M, wire::AutoIncrementFetch>)
                return weigh(m.database) + weigh(m.table) + weigh(m.field);
            else if constexpr (std::is_same_v<M, wire::StoredProcedure>)
                return weigh(m.database) + weigh(m.name) + weigh(m.params);
            else if constexpr (std::is_same_v<M, wire::MetaData>)
                return weigh(m.database) + weigh(m.arg1) + weigh(m.arg2);
            else if constexpr (std::is_same_v<M, wire::Provider>)
                return weigh(m.provider) + weigh(m.params);
            else if constexpr (std::is_same_v<M, wire::ProviderParams>)
                return weigh(m.provider);
            else if constexpr (std::is_same_v<M, wire::CodedParamList>)
                return weigh(m.params);
            else
                return 0; // not a request: never queued
        },
        request);
    // The variant's inline storage is counted once whatever the alternative, so every request
    // weighs at least sizeof(wire::Message).
    return qint64(sizeof(wire::Message)) + owned;
}

QueuedRequestBytes::Verdict QueuedRequestBytes::take(quint64 connection, qint64 bytes)
{
    // operator[] inserts a zero entry for a new connection; both refusals below erase it again, so
    // a refused first request leaves no entry.
    qint64 &mine = m_byConnection[connection];
    // The connection cap is checked first: a request passing both caps gets OverConnectionCap.
    if (mine + bytes > m_connectionCap) {
        if (mine == 0)
            m_byConnection.erase(connection);
        return Verdict::OverConnectionCap;
    }
    if (m_total + bytes > m_totalCap) {
        if (mine == 0)
            m_byConnection.erase(connection);
        return Verdict::OverTotalCap;
    }
    mine += bytes;
    m_total += bytes;
    return Verdict::Taken;
}

void QueuedRequestBytes::release(quint64 connection, qint64 bytes)
{
    auto it = m_byConnection.find(connection);
    if (it == m_byConnection.end())
        return;
    // Clamped so neither sum goes below zero when more is released than the connection holds.
    const qint64 released = std::min(bytes, it->second);
    m_total -= released;
    it->second -= released;
    if (it->second == 0)
        m_byConnection.erase(it);
}

void QueuedRequestBytes::forget(quint64 connection)
{
    auto it = m_byConnection.find(connection);
    if (it == m_byConnection.end())
        return;
    // Later release() calls for this connection find no entry and do nothing.
    m_total -= it->second;
    m_byConnection.erase(it);
}

qint64 QueuedRequestBytes::of(quint64 connection) const
{
    auto it = m_byConnection.find(connection);
    return it == m_byConnection.end() ? 0 : it->second;
}

} // namespace qlkb::server
