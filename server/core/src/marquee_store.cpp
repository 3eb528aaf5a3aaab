#include "marquee_store.h"

#include "wire/codec.h"
#include "wire/vocabulary.h"

#include <algorithm>

namespace qlkb::server {

MarqueeStore::MarqueeStore(ClientRegistry &clients, SessionPool &sessions, Send send, Log log)
    : m_clients(clients), m_sessions(sessions), m_send(std::move(send)), m_log(std::move(log))
{
}

namespace {
qint64 textBytes(const QString &text)
{
    return 2 * qint64(text.size());
}
} // namespace

bool MarqueeStore::store(quint64 client, const QString &text)
{
    SessionWorker *w = m_sessions.main();
    if (!w)
        return true;
    auto waiting = m_waiting.find(client);
    if (waiting != m_waiting.end() && waiting->second >= kMaxWaitingPerClient)
        return false;
    QString refusal;
    if (text.size() > kMaxTextLength)
        refusal = QStringLiteral("Marquee text too long: %1 characters, at most %2")
                      .arg(text.size())
                      .arg(kMaxTextLength);
    else if (m_waitingBytes + textBytes(text) > kMaxWaitingBytes)
        refusal = QStringLiteral("Marquee text not stored: the server is busy storing others");
    if (!refusal.isEmpty()) {
        if (Client *c = m_clients.find(client)) {
            m_log(refusal + QStringLiteral(" ->%1:%2").arg(c->info.address).arg(c->info.port));
            m_send(*c, wire::encodeFrame(wire::Error{0, refusal}));
        }
        return true;
    }
    ++m_waiting[client];
    m_waitingBytes += textBytes(text);
    w->storeMarquee(client, text);
    return true;
}

void MarqueeStore::clear()
{
    m_waiting.clear();
    m_waitingBytes = 0;
}

void MarqueeStore::stored(quint64 client, const QString &text, const QString &error)
{
    if (auto waiting = m_waiting.find(client); waiting != m_waiting.end() && --waiting->second <= 0)
        m_waiting.erase(waiting);
    m_waitingBytes = std::max<qint64>(0, m_waitingBytes - textBytes(text));
    if (!error.isEmpty()) {
        if (Client *c = m_clients.find(client))
            m_send(*c, wire::encodeFrame(wire::Error{0, error}));
        m_log(QStringLiteral("General Error: ") + error);
        return;
    }
    const QByteArray frame =
        wire::encodeFrame(wire::Broadcast{QLatin1StringView(wire::kMarqueeBroadcastPrefix) + text});
    for (quint64 h : m_clients.loggedInHandles()) // m_send may drop a slow reader
        if (Client *c = m_clients.find(h))
            m_send(*c, frame);
}

} // namespace qlkb::server
