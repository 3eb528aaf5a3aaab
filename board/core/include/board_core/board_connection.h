#pragma once
// The board's side of its session with the data server: login as the board client, the connection
// flag and window caption, the automatic reconnect every 3 seconds, and what the server's coded messages
// and broadcasts mean to the board.
//
// Thread: the thread that owns the session (the UI thread). Nothing here waits; every outcome arrives
// as a signal.

#include "net/board_session.h"
#include "net/port_override.h"
#include "wire/vocabulary.h"

#include <QObject>
#include <QString>
#include <QTimer>

namespace qlkb::board {

QString connectedCaption();    // "青岚看板展示客户端  已连接!"
QString disconnectedCaption(); // "青岚看板展示客户端  已断开连接!"

// The text after wire::kMarqueeBroadcastPrefix ("UM") of a marquee broadcast; nothing for any other
// broadcast ("um" included).
std::optional<QString> marqueeTextOfBroadcast(const QString &broadcast);

class BoardConnection : public QObject
{
    Q_OBJECT
public:
    // "0" never connected, "1" connected (login accepted), "2" lost or refused.
    enum class Flag { NeverConnected, Connected, Lost };
    Q_ENUM(Flag)

    // How one connection attempt ended.
    enum class Outcome { Accepted, Refused, Unreachable };
    Q_ENUM(Outcome)

    static constexpr int kReconnectIntervalMs = 3000;
    // Requests in a row that got no answer in their time limit before the connection counts as lost: a
    // server whose machine went away sends no close, and the board would show "connected" for ever.
    static constexpr int kSilentRequestsBeforeLoss = 2;
    // Time one attempt may take, connect and login verdict together.
    static constexpr int kAttemptTimeoutMs = 10000;

    // `session` must outlive the connection; its login data are set to the board client's.
    explicit BoardConnection(net::BoardSession &session, QObject *parent = nullptr);

    void setPort(quint16 port) { m_port = port; }
    quint16 port() const { return m_port; }
    const QString &host() const { return m_host; }

    // One attempt to `host`, as typed: ends a connection or attempt in progress first.
    void connectTo(const QString &host);

    Flag flag() const { return m_flag; }
    QString flagText() const; // "0", "1" or "2"
    bool reconnecting() const { return m_reconnectTimer.isActive(); }
    net::BoardSession &session() const { return m_session; }

signals:
    void flagChanged(qlkb::board::BoardConnection::Flag flag);
    void captionChanged(const QString &caption);
    // The server accepted the login (first time or again); the greeting has gone out. The board re-runs
    // the query of what it shows.
    void sessionEstablished();
    // Every attempt ends in exactly one outcome, reconnects included.
    void attemptFinished(qlkb::board::BoardConnection::Outcome outcome);
    void marqueeTextReceived(const QString &text);
    void verifiedUser();

private:
    void setFlag(Flag flag);
    void startAttempt();
    void finishAttempt(Outcome outcome);
    void onLoginAccepted();
    void onDisconnected();
    void onReconnectTick();
    void onReply(const net::Reply &reply);

    net::BoardSession &m_session;
    QString m_host;
    quint16 m_port = net::kDefaultPort;
    Flag m_flag = Flag::NeverConnected;
    bool m_attemptOpen = false;
    bool m_refused = false;
    int m_silentRequests = 0;
    QTimer m_reconnectTimer;
};

} // namespace qlkb::board
