#pragma once
#include "client_registry.h"
#include "session_pool.h"

#include <functional>

namespace qlkb::server {

// The marquee text a client sends: stored on the main session, then broadcast to every logged-in
// client; when it cannot be stored the sender gets the error and the log a line. Network thread only.
class MarqueeStore
{
public:
    using Send = std::function<void(Client &, const QByteArray &)>;
    using Log = std::function<void(const QString &)>;

    // `send` may drop the client it sends to (a slow reader).
    MarqueeStore(ClientRegistry &clients, SessionPool &sessions, Send send, Log log);

    void store(quint64 client, const QString &text);
    // The main session's answer to store().
    void stored(quint64 client, const QString &text, const QString &error);

private:
    ClientRegistry &m_clients;
    SessionPool &m_sessions;
    Send m_send;
    Log m_log;
};

} // namespace qlkb::server
