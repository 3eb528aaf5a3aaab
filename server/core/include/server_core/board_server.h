#pragma once
#include <QDateTime>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QString>

#include <memory>

namespace qlkb::server {

// What a server start needs. Taken by value at start(); later changes need a stop and a start, except
// request logging, which setRequestLogging() switches at any time.
struct ServerConfig
{
    quint16 port = 9009; // 0 picks a free port (tests); see BoardServer::serverPort()
    // Database sessions: N worker threads with a connection each; 0 = one session per client, made
    // on its first request. Negative counts give 1, counts above kMaxSessions give kMaxSessions
    // (both with a log line).
    int sessionCount = 3;
    // ADO-style connection string, e.g. "Provider=SQLite;Data Source=QLBillboard.db". Empty: the
    // server does not start.
    QString connectionString;
    // Lines of the request log (sessions, requests, connects and disconnects, start/stop) reach the
    // server's log (lcServerLog) only while on; its other lines (errors) always do.
    bool requestLogging = false;
    QHostAddress listenAddress = QHostAddress::Any;
    // A client that lets its answers wait unread is disconnected with a log line: when it has read
    // nothing for stallLimitMs while answers wait, or when more than unreadLimitBytes of answers pile up.
    int stallLimitMs = 30000;
    qint64 unreadLimitBytes = 64ll * 1024 * 1024;
    // Unread answers of all clients together: past it, the clients holding the most are disconnected (with a
    // log line each) until the rest fit; so clients that stop reading cannot together exhaust the memory.
    qint64 unreadTotalLimitBytes = 1024ll * 1024 * 1024;
    // Bytes of incomplete incoming frames all connections may hold together (each holds its first 64 KiB
    // uncounted). A connection whose frame would pass it is closed as a protocol error.
    qint64 incomingFrameLimitBytes = 256ll * 1024 * 1024;
    // A client statement running longer than this fails with the database's time-limit error; a client
    // that leaves has its running statement ended at once. 0: no limit.
    int statementTimeLimitMs = 30000;
    // A transaction whose client sends no request for longer than this is rolled back and the client's
    // connection closed (after an Error with requestId 0 that says why). 0: no limit.
    int idleTransactionLimitMs = 60000;
};

inline constexpr int kMaxSessions = 64;
// The longest statement or idle transaction limit a setting in seconds may ask for (a week).
inline constexpr int kLongestTimeLimitSeconds = 7 * 24 * 3600;

// One client connection as the user lists show it.
struct ClientInfo
{
    quint64 handle = 0; // unique per connection for the life of the process
    QString address;    // the peer's IP address
    quint16 port = 0;   // the peer's port
    QDateTime connectedSince;
    // Set once the login is accepted; empty before.
    QString userName;
    QString applicationName;
    QString version;
};

enum class ServerState { Stopped, Listening };

class BoardServerPrivate;

// The board data server: accepts board sessions (docs/PROTOCOL.md), checks logins, stores and
// broadcasts the marquee, and runs clients' requests on a pool of database sessions.
//
// Thread: a QObject of the thread that makes it (the main thread), where its methods are called and its
// signals emitted, in the order the server produced them. Its log lines go to lcServerLog (log_text.h) on
// the thread that makes them, in that order per session. The connections live on a network thread of the
// server's own (an epoll event loop); each database session is a worker thread owning its own connection.
// clients() and clientCount() are what the signals so far have told.
class BoardServer : public QObject
{
    Q_OBJECT
public:
    explicit BoardServer(QObject *parent = nullptr);
    // Stops the server, then waits for any session that stop() left running: no session thread outlives
    // the server.
    ~BoardServer() override;

    // Starts listening and builds the session pool. True when listening. On failure the server stays
    // stopped, stateChanged(Stopped, reason) is emitted and a line logged (an empty connection string,
    // a connection string that cannot be used, the port in use). Does nothing when already listening.
    bool start(const ServerConfig &config);
    // Stops accepting, closes every connection (open transactions are rolled back), waits a bounded
    // time for running requests and frees the sessions. Does nothing when stopped.
    void stop();

    ServerState state() const;
    bool isListening() const { return state() == ServerState::Listening; }
    // The port listened on (the chosen one when the config asked for 0); 0 when stopped.
    quint16 serverPort() const;
    // The session count in use after clamping (0 = one per client).
    int sessionCount() const;
    const ServerConfig &config() const;
    void setRequestLogging(bool on);

    // Connections currently open, in accept order.
    QList<ClientInfo> clients() const;
    int clientCount() const;

signals:
    void stateChanged(qlkb::server::ServerState state, const QString &reason);
    void clientConnected(const qlkb::server::ClientInfo &client);
    void clientLoggedIn(const qlkb::server::ClientInfo &client);
    void clientDisconnected(const qlkb::server::ClientInfo &client);

private:
    friend class BoardServerPrivate;
    std::unique_ptr<BoardServerPrivate> d;
};

} // namespace qlkb::server

Q_DECLARE_METATYPE(qlkb::server::ClientInfo)
