#include "marquee_store.h"

#include "wire/codec.h"
#include "wire/vocabulary.h"

namespace qlkb::server {

MarqueeStore::MarqueeStore(ClientRegistry &clients, SessionPool &sessions, Send send, Log log)
    : m_clients(clients), m_sessions(sessions), m_send(std::move(send)), m_log(std::move(log))
{
}

void MarqueeStore::store(quint64 client, const QString &text)
{
    if (SessionWorker *w = m_sessions.main())
        w->storeMarquee(client, text);
}

void MarqueeStore::stored(quint64 client, const QString &text, const QString &error)
{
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
