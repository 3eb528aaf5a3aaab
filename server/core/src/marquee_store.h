#pragma once
#include "client_registry.h"
#include "session_pool.h"

#include <functional>
#include <unordered_map>

namespace qlkb::server {

// The marquee text a client sends: stored on the main session, then broadcast to every logged-in
// client; when it cannot be stored the sender gets the error and the log a line. A text over the length
// limit, or one that finds too many texts waiting to be stored, is refused the same way: not stored, not
// broadcast. Network thread only.
class MarqueeStore
{
public:
    // Longest marquee text, in UTF-16 code units (64 Ki characters of the board's languages).
    static constexpr qsizetype kMaxTextLength = 64 * 1024;
    // Texts a client may have waiting for the main session; one more is a misbehaving client.
    static constexpr int kMaxWaitingPerClient = 4;
    // Bytes of texts (UTF-16) waiting for the main session from all clients together.
    static constexpr qint64 kMaxWaitingBytes = 16ll * 1024 * 1024;

    using Send = std::function<void(Client &, const QByteArray &)>;
    using Log = std::function<void(const QString &)>;

    // `send` may drop the client it sends to (a slow reader).
    MarqueeStore(ClientRegistry &clients, SessionPool &sessions, Send send, Log log);

    // False, with nothing done, when the client has kMaxWaitingPerClient texts waiting already: the
    // caller closes its connection.
    bool store(quint64 client, const QString &text);
    // The main session's answer to store().
    void stored(quint64 client, const QString &text, const QString &error);
    // The sessions are gone: no text waits any more.
    void clear();

private:
    ClientRegistry &m_clients;
    SessionPool &m_sessions;
    Send m_send;
    Log m_log;
    std::unordered_map<quint64, int> m_waiting; // texts sent to the main session, per client
    qint64 m_waitingBytes = 0;
};

} // namespace qlkb::server
