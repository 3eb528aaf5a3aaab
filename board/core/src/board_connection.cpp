/*
 * Keeps a board's session to the server. It connects to a host, keeps a flag and a window caption
 * for connected or lost, and after a loss retries every reconnect interval. Each attempt opened by
 * startAttempt is closed at most once by finishAttempt, with the outcome Accepted, Refused or
 * Unreachable. A refused login is only noted, and it is turned into Refused by the disconnect that
 * follows. Requests that time out one after another count as a silent server, which is dropped so
 * that the reconnect path takes over.
 */
#include "board_core/board_connection.h"

namespace qlkb::board {

QString connectedCaption()
{
    return QStringLiteral("青岚看板展示客户端  已连接!");
}

QString disconnectedCaption()
{
    return QStringLiteral("青岚看板展示客户端  已断开连接!");
}

std::optional<QString> marqueeTextOfBroadcast(const QString &broadcast)
{
    // A broadcast is marquee text only when it starts with the prefix, letter case as written.
    // Whatever follows the prefix is returned, even when it is empty.
    const QLatin1StringView prefix(wire::kMarqueeBroadcastPrefix);
    if (!broadcast.startsWith(prefix, Qt::CaseSensitive))
        return std::nullopt;
    return broadcast.mid(prefix.size());
}

BoardConnection::BoardConnection(net::BoardSession &session, QObject *parent)
    : QObject(parent), m_session(session)
{
    // Empty login data is set before any connect is tried.
    m_session.setLoginData(net::LoginData{});
    m_reconnectTimer.setInterval(kReconnectIntervalMs);
    connect(&m_reconnectTimer, &QTimer::timeout, this, &BoardConnection::onReconnectTick);

    connect(&m_session, &net::BoardSession::loginAccepted, this, &BoardConnection::onLoginAccepted);
    // A refusal only sets the mark. The attempt is finished later, in onDisconnected, which reads
    // the mark to choose Refused.
    connect(&m_session, &net::BoardSession::loginRefused, this, [this] { m_refused = true; });
    connect(&m_session, &net::BoardSession::connectFailed, this,
            [this] { finishAttempt(Outcome::Unreachable); });
    connect(&m_session, &net::BoardSession::disconnected, this, &BoardConnection::onDisconnected);
    connect(&m_session, &net::BoardSession::replyReady, this, &BoardConnection::onReply);
    connect(&m_session, &net::BoardSession::codedMessage, this, [this](qint32 id, const QString &) {
        if (id == wire::coded_message::kVerifiedUser)
            emit verifiedUser();
    });
    connect(&m_session, &net::BoardSession::broadcast, this, [this](const QString &text) {
        if (const auto marquee = marqueeTextOfBroadcast(text))
            emit marqueeTextReceived(*marquee);
    });
}

QString BoardConnection::flagText() const
{
    switch (m_flag) {
    case Flag::NeverConnected:
        return QStringLiteral("0");
    case Flag::Connected:
        return QStringLiteral("1");
    case Flag::Lost:
        return QStringLiteral("2");
    }
    return {};
}

void BoardConnection::connectTo(const QString &host)
{
    m_host = host;
    if (m_session.state() != net::BoardSession::State::Disconnected) {
        // Ending the old connection is part of this attempt, not a loss of its own.
        const QSignalBlocker quiet(&m_session);
        m_session.disconnectFromServer();
    }
    // An attempt is started whatever state the session was in before.
    startAttempt();
}

void BoardConnection::startAttempt()
{
    m_attemptOpen = true;
    m_refused = false;
    m_session.connectToServer(m_host, m_port, kAttemptTimeoutMs);
}

void BoardConnection::finishAttempt(Outcome outcome)
{
    // An outcome that arrives after the attempt is closed emits nothing. An example is a
    // disconnect that comes after the login was accepted.
    if (!m_attemptOpen)
        return;
    m_attemptOpen = false;
    emit attemptFinished(outcome);
}

void BoardConnection::setFlag(Flag flag)
{
    if (m_flag == flag)
        return;
    m_flag = flag;
    emit flagChanged(flag);
}

void BoardConnection::onLoginAccepted()
{
    // A login resets the silent count and stops the retries. The timer starts again only on the
    // next disconnect.
    m_silentRequests = 0;
    m_reconnectTimer.stop();
    setFlag(Flag::Connected);
    emit captionChanged(connectedCaption());
    // The greeting goes out before attemptFinished and sessionEstablished are emitted, so it
    // reaches the server ahead of anything their slots send.
    m_session.sendCodedMessage(wire::coded_message::kBoardGreeting, QString());
    finishAttempt(Outcome::Accepted);
    emit sessionEstablished();
}

void BoardConnection::onDisconnected()
{
    setFlag(Flag::Lost);
    emit captionChanged(disconnectedCaption());
    finishAttempt(m_refused ? Outcome::Refused : Outcome::Unreachable);
    // The timer repeats until a login is accepted. It is not restarted while it runs, so a second
    // disconnect does not push the next retry back.
    if (!m_reconnectTimer.isActive())
        m_reconnectTimer.start();
}

void BoardConnection::onReply(const net::Reply &reply)
{
    // Only the error "Request timed out" counts. A success, or any other error, shows that the
    // server answers, and it resets the count.
    if (reply.ok || reply.error != QLatin1String("Request timed out")) {
        m_silentRequests = 0;
        return;
    }
    // The count reaches kSilentRequestsBeforeLoss only through timeouts in a row. While the
    // session is not logged in, the count keeps growing but nothing is dropped.
    if (++m_silentRequests < kSilentRequestsBeforeLoss || !m_session.isLoggedIn())
        return;
    m_silentRequests = 0;
    m_session.disconnectFromServer(); // disconnected() follows: lost caption, reconnect timer
}

void BoardConnection::onReconnectTick()
{
    // An attempt still under way is left to finish: a slow server is not a failed one.
    if (m_session.state() != net::BoardSession::State::Disconnected)
        return;
    startAttempt();
}

} // namespace qlkb::board
