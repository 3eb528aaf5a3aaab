#include "server_core/board_server.h"

#include "server_core/log_text.h"
#include "server_core/login_rules.h"
#include "session_worker.h"

#include "db/connection_string.h"
#include "db/db_error.h"
#include "net/frame_channel.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QPointer>
#include <QTcpServer>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <deque>
#include <map>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

namespace qlkb::server {

namespace {
// Requests a client may have waiting; more is a misbehaving client and closes its connection.
constexpr qsizetype kMaxQueuedRequests = 1024;
// How long stop() waits for running requests before it leaves a session behind.
constexpr int kStopWaitMs = 5000;
// After a request is handed to a session or an answer comes back, the network thread keeps looking for
// events this long instead of sleeping: a short request's answer and the client's next request then
// need no wake-up of this thread.
constexpr qint64 kBusyPollNs = 300 * 1000;

// A board whose network goes away without closing its connection (a cable pulled, a PC switched off)
// would stay a client forever: the kernel probes a connection that is silent for a minute and closes it
// when its peer does not answer for another minute. A live board's system answers the probes itself.
void watchForVanishedPeer(QTcpSocket &socket)
{
    socket.setSocketOption(QAbstractSocket::KeepAliveOption, 1);
    const int fd = int(socket.socketDescriptor());
    if (fd < 0)
        return;
    const int idleSeconds = 60, intervalSeconds = 10, probes = 6;
    ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &idleSeconds, sizeof idleSeconds);
    ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &intervalSeconds, sizeof intervalSeconds);
    ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &probes, sizeof probes);
}

QString nowText()
{
    return serverTimeText(QDateTime::currentDateTime());
}

bool isRequest(const wire::Message &m)
{
    return std::holds_alternative<wire::Select>(m) || std::holds_alternative<wire::Execute>(m) ||
           std::holds_alternative<wire::TransactionBegin>(m) ||
           std::holds_alternative<wire::TransactionEnd>(m) || std::holds_alternative<wire::BlobFetch>(m) ||
           std::holds_alternative<wire::AutoIncrementFetch>(m) ||
           std::holds_alternative<wire::StoredProcedure>(m) || std::holds_alternative<wire::MetaData>(m) ||
           std::holds_alternative<wire::Provider>(m);
}

} // namespace

struct Client
{
    ClientInfo info;
    net::FrameChannel *channel = nullptr;
    bool loggedIn = false;
    std::deque<wire::Message> queue;
    bool running = false;
    quint64 pinned = 0; // session holding this client's transaction
    quint64 own = 0;    // one-session-per-client mode
    std::shared_ptr<ClientFlow> flow = std::make_shared<ClientFlow>();
    std::optional<qint64> lastInsertId;
    // When the socket last wrote something or went from empty to holding answers (ms of the server's
    // clock): a client whose answers wait longer than the stall limit without progress is dropped.
    qint64 lastWriteProgress = 0;
};

class BoardServerPrivate : public QObject, public SessionListener
{
public:
    explicit BoardServerPrivate(BoardServer *q) : q(q) {}

    BoardServer *q;
    ServerConfig config;
    int sessionCount = 0;
    QTcpServer *listener = nullptr;
    quint64 nextHandle = 1;
    quint64 nextSessionId = 1;
    std::map<quint64, Client> clients; // handle -> client, accept order by handle
    std::map<quint64, std::unique_ptr<SessionWorker>> sessions;
    std::vector<std::unique_ptr<SessionWorker>> retiring; // shut down, thread still ending
    std::shared_ptr<WorkQueues> pool;                     // requests any pooled session may take
    quint64 mainSession = 0;                              // the marquee's connection
    std::deque<quint64> ready;                            // clients with requests waiting for a session
    QElapsedTimer clock;                                  // for the clients' write progress
    QTimer *stallCheck = nullptr;
    QTimer *busyPoll = nullptr; // zero interval: runs while the loop is busy polling
    qint64 lastBusyNs = 0;      // clock time of the last request handed out or answered
    std::shared_ptr<net::ReceiveBudget> receiveBudget; // incomplete frames of all connections

    // ---- logging
    void requestLog(const QString &line, const Client *client = nullptr)
    {
        if (!config.requestLogging)
            return;
        emit q->logLine(clipLogLine(line, client ? suffix(*client) : QString()));
    }
    void directLog(const QString &line) { emit q->logLine(clipLogLine(line)); }
    static QString suffix(const Client &c)
    {
        return QStringLiteral(" ->%1:%2").arg(c.info.address).arg(c.info.port);
    }

    // ---- start / stop
    bool start(const ServerConfig &cfg);
    void stop();
    void failStart(const QString &reason)
    {
        directLog(QStringLiteral("Server not started: ") + reason);
        emit q->stateChanged(ServerState::Stopped, reason);
    }
    SessionWorker *createSession(bool pooled, bool openNow);
    void retireSession(quint64 id);
    void joinSessions();
    SessionWorker *session(quint64 id)
    {
        auto it = sessions.find(id);
        return it == sessions.end() ? nullptr : it->second.get();
    }

    // ---- connections
    void accept();
    void onMessage(quint64 handle, const wire::Message &message);
    void onLogin(Client &c, const wire::Login &login);
    void protocolError(quint64 handle, const QString &reason);
    void dropClient(quint64 handle);
    void closeClient(quint64 handle, const QString &logLine);
    Client *client(quint64 handle)
    {
        auto it = clients.find(handle);
        return it == clients.end() ? nullptr : &it->second;
    }

    // Every frame for a client goes out here, under the limits on unread answers.
    void sendToClient(Client &c, const QByteArray &frames);
    void checkStalledReaders();

    // ---- scheduling
    void enqueue(Client &c, wire::Message request);
    void dispatch();
    // Keeps the network thread polling for a short while (kBusyPollNs).
    void keepPolling()
    {
        if (!busyPoll)
            return;
        lastBusyNs = clock.nsecsElapsed();
        if (!busyPoll->isActive())
            busyPoll->start();
    }

    // ---- SessionListener (network thread)
    void sessionFrame(quint64 client, const QByteArray &frame) override;
    void sessionLog(quint64 client, const QString &line) override;
    void sessionJobDone(quint64 session, quint64 client, const RequestOutcome &outcome,
                        const QByteArray &frames) override;

    void sessionMarqueeStored(quint64 client, const QString &text, const QString &error) override;
    void dropSlowReader(quint64 client);
};

// ------------------------------------------------------------------------------------------ start / stop

bool BoardServerPrivate::start(const ServerConfig &cfg)
{
    if (listener)
        return true;
    config = cfg;
    if (config.connectionString.trimmed().isEmpty()) {
        failStart(QStringLiteral("no connection string is configured"));
        return false;
    }
    try {
        const db::ConnectionString parsed =
            db::ConnectionString::parse(config.connectionString.toStdString());
        bool known = false;
        for (const std::string &p : db::availableProviders())
            known = known || QString::fromStdString(p).compare(QString::fromStdString(parsed.provider()),
                                                               Qt::CaseInsensitive) == 0;
        if (!known)
            throw db::DbError(db::ErrorKind::BadProvider,
                              "the provider \"" + parsed.provider() + "\" is not available");
    } catch (const db::DbError &e) {
        failStart(QString::fromStdString(e.message()));
        return false;
    }

    sessionCount = config.sessionCount;
    if (sessionCount < 0 || sessionCount > kMaxSessions) {
        const int clamped = sessionCount < 0 ? 1 : kMaxSessions;
        directLog(QStringLiteral("Database sessions %1 out of range (0..%2), using %3")
                      .arg(sessionCount)
                      .arg(kMaxSessions)
                      .arg(clamped));
        sessionCount = clamped;
    }

    listener = new QTcpServer(this);
    listener->setMaxPendingConnections(1024);
    if (!listener->listen(config.listenAddress, config.port)) {
        const QString reason = listener->errorString();
        delete listener;
        listener = nullptr;
        directLog(QStringLiteral("Socket Error: ") + reason);
        emit q->stateChanged(ServerState::Stopped, reason);
        return false;
    }
    connect(listener, &QTcpServer::newConnection, this, [this] { accept(); });

    clock.start();
    receiveBudget = std::make_shared<net::ReceiveBudget>(config.incomingFrameLimitBytes);
    stallCheck = new QTimer(this);
    stallCheck->setInterval(std::clamp(config.stallLimitMs / 4, 10, 1000));
    connect(stallCheck, &QTimer::timeout, this, [this] { checkStalledReaders(); });
    stallCheck->start();
    busyPoll = new QTimer(this);
    busyPoll->setInterval(0);
    connect(busyPoll, &QTimer::timeout, this, [this] {
        if (clock.nsecsElapsed() - lastBusyNs > kBusyPollNs)
            busyPoll->stop();
    });

    pool = std::make_shared<WorkQueues>();
    for (int i = 0; i < sessionCount; ++i)
        createSession(true, true);
    mainSession = createSession(false, false)->id();

    requestLog(QStringLiteral("服务启动 ") + nowText());
    requestLog(QStringLiteral("Using Connection String ") + config.connectionString);
    emit q->stateChanged(ServerState::Listening, {});
    return true;
}

SessionWorker *BoardServerPrivate::createSession(bool pooled, bool openNow)
{
    const quint64 id = nextSessionId++;
    auto worker = std::make_unique<SessionWorker>(
        id, config.connectionString, pooled ? pool : std::make_shared<WorkQueues>(), pooled, this, this);
    worker->start();
    if (openNow)
        worker->openForPool();
    SessionWorker *raw = worker.get();
    sessions.emplace(id, std::move(worker));
    return raw;
}

// Ends a session once what is queued on it has run; it is deleted when its thread has ended.
void BoardServerPrivate::retireSession(quint64 id)
{
    auto it = sessions.find(id);
    if (it == sessions.end())
        return;
    SessionWorker *w = it->second.get();
    retiring.push_back(std::move(it->second));
    sessions.erase(it);
    connect(
        w->thread(), &QThread::finished, this,
        [this, id] {
            std::erase_if(retiring, [id](const std::unique_ptr<SessionWorker> &r) { return r->id() == id; });
        },
        Qt::QueuedConnection);
    w->shutdown();
}

void BoardServerPrivate::stop()
{
    if (!listener)
        return;
    listener->close();
    delete listener;
    listener = nullptr;
    delete stallCheck;
    stallCheck = nullptr;
    delete busyPoll;
    busyPoll = nullptr;

    std::vector<quint64> handles;
    for (const auto &[h, c] : clients)
        handles.push_back(h);
    for (quint64 h : handles)
        dropClient(h);
    ready.clear();
    joinSessions();
    mainSession = 0;

    requestLog(QStringLiteral("服务停止 ") + nowText());
    emit q->stateChanged(ServerState::Stopped, QStringLiteral("stopped"));
}

// Shuts every session down and waits, within one bounded time, for their threads. A session still
// running a request after that is left to end on its own (its answers are dropped) and is logged.
void BoardServerPrivate::joinSessions()
{
    if (pool)
        pool->clearShared();
    std::vector<std::unique_ptr<SessionWorker>> all;
    for (auto &[id, w] : sessions) {
        w->shutdown();
        all.push_back(std::move(w));
    }
    sessions.clear();
    for (auto &w : retiring)
        all.push_back(std::move(w)); // already shutting down
    retiring.clear();
    QDeadlineTimer deadline(kStopWaitMs);
    for (auto &w : all) {
        if (w->thread()->wait(deadline))
            continue;
        directLog(QStringLiteral("Database session %1 still busy after %2 ms; left to finish on its own")
                      .arg(w->id())
                      .arg(kStopWaitMs));
        SessionWorker *left = w.release();
        QObject::connect(left->thread(), &QThread::finished, left->thread(), [left] { delete left; });
    }
    pool.reset();
}

// ------------------------------------------------------------------------------------------ connections

void BoardServerPrivate::accept()
{
    while (listener && listener->hasPendingConnections()) {
        QTcpSocket *socket = listener->nextPendingConnection();
        // Answers are small and latency matters more than packet count.
        socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        watchForVanishedPeer(*socket);
        const quint64 handle = nextHandle++;
        Client &c = clients[handle];
        c.info.handle = handle;
        QHostAddress address = socket->peerAddress();
        bool isV4 = false;
        const quint32 v4 = address.toIPv4Address(&isV4);
        if (isV4)
            address = QHostAddress(v4);
        c.info.address = address.toString();
        c.info.port = socket->peerPort();
        c.info.connectedSince = QDateTime::currentDateTime();
        c.channel = new net::FrameChannel(socket, this);
        c.channel->setReceiveBudget(receiveBudget);
        c.flow->setPauseAbove(std::min(c.flow->pauseAbove(), config.unreadLimitBytes / 2));

        connect(c.channel, &net::FrameChannel::messageReceived, this,
                [this, handle](const wire::Message &m) { onMessage(handle, m); });
        connect(c.channel, &net::FrameChannel::protocolError, this,
                [this, handle](const QString &reason) { protocolError(handle, reason); });
        connect(
            socket, &QTcpSocket::disconnected, this, [this, handle] { dropClient(handle); },
            Qt::QueuedConnection);
        connect(socket, &QTcpSocket::errorOccurred, this,
                [this, handle, socket](QAbstractSocket::SocketError e) {
                    // A peer that closes or resets its connection is normal; nothing to log.
                    if (e == QAbstractSocket::RemoteHostClosedError || e == QAbstractSocket::NetworkError)
                        return;
                    if (client(handle))
                        directLog(QStringLiteral("Socket Error: ") + socket->errorString());
                });
        connect(socket, &QTcpSocket::bytesWritten, this, [this, handle](qint64) {
            if (Client *cl = client(handle)) {
                cl->flow->setSocketBacklog(cl->channel->bytesToWrite());
                cl->lastWriteProgress = clock.elapsed();
            }
        });

        requestLog(QStringLiteral("Connected: ") + c.info.address, &c);
        emit q->clientConnected(c.info);
        sendToClient(c, wire::encodeFrame(wire::ServerCodedMessage{90, QStringLiteral("90")}));
    }
}

void BoardServerPrivate::onMessage(quint64 handle, const wire::Message &message)
{
    Client *c = client(handle);
    if (!c)
        return;
    if (!c->loggedIn) {
        if (const auto *login = std::get_if<wire::Login>(&message))
            onLogin(*c, *login);
        else
            protocolError(handle, QStringLiteral("%1 before an accepted login")
                                      .arg(QLatin1String(wire::messageTypeName(wire::messageType(message)))));
        return;
    }
    if (const auto *coded = std::get_if<wire::ClientCodedMessage>(&message)) {
        if (coded->id == 88)
            if (SessionWorker *w = session(mainSession))
                w->storeMarquee(handle, coded->text);
        return; // every other id is dropped without an answer
    }
    if (isRequest(message)) {
        if (c->queue.size() >= size_t(kMaxQueuedRequests)) {
            protocolError(handle, QStringLiteral("more than %1 requests waiting").arg(kMaxQueuedRequests));
            return;
        }
        enqueue(*c, message);
        return;
    }
    protocolError(handle, QStringLiteral("unexpected %1")
                              .arg(QLatin1String(wire::messageTypeName(wire::messageType(message)))));
}

void BoardServerPrivate::onLogin(Client &c, const wire::Login &login)
{
    if (!loginAccepted(login.applicationName, login.userName, login.password)) {
        const quint64 handle = c.info.handle;
        sendToClient(c, wire::encodeFrame(wire::LoginVerdict{false, QStringLiteral("Login refused")}));
        // Lets the verdict reach the client, then closes; disconnected() removes the client.
        if (Client *still = client(handle))
            still->channel->socket()->disconnectFromHost();
        return;
    }
    c.loggedIn = true;
    c.info.userName = login.userName;
    c.info.applicationName = login.applicationName;
    c.info.version = login.applicationVersion;
    const ClientInfo info = c.info;
    sendToClient(c, wire::encodeFrame(wire::LoginVerdict{true, {}}));
    emit q->clientLoggedIn(info);
}

void BoardServerPrivate::protocolError(quint64 handle, const QString &reason)
{
    if (Client *c = client(handle))
        closeClient(handle, QStringLiteral("Protocol Error: %1%2").arg(reason, suffix(*c)));
}

void BoardServerPrivate::closeClient(quint64 handle, const QString &logLine)
{
    Client *c = client(handle);
    if (!c)
        return;
    directLog(logLine);
    c->channel->socket()->abort();
    dropClient(handle);
}

// Forgets a connection: its running request is cancelled, a transaction it left open is rolled back on
// its session and the session freed.
void BoardServerPrivate::dropClient(quint64 handle)
{
    auto it = clients.find(handle);
    if (it == clients.end())
        return;
    Client c = std::move(it->second);
    clients.erase(it);
    c.flow->cancel();
    c.channel->disconnect(this);
    c.channel->socket()->disconnect(this);
    c.channel->socket()->abort();
    c.channel->deleteLater();

    if (c.own) {
        retireSession(c.own); // closing its connection rolls back what is open
    } else if (c.pinned && !c.running) {
        if (SessionWorker *w = session(c.pinned))
            w->release();
    }
    // A running request sees the cancelled flow and rolls back an open transaction itself.
    emit q->clientDisconnected(c.info);
    dispatch();
}

// ------------------------------------------------------------------------------------------ scheduling

void BoardServerPrivate::enqueue(Client &c, wire::Message request)
{
    c.queue.push_back(std::move(request));
    if (!c.running && c.queue.size() == 1)
        ready.push_back(c.info.handle);
    dispatch();
}

// Hands each waiting client's next request on: to the session holding its transaction, to its own session
// (one session per client), or to the pool's shared queue, which the first free session takes from.
// A client has one request out at a time, so its requests run in the order it sent them.
void BoardServerPrivate::dispatch()
{
    while (!ready.empty()) {
        const quint64 handle = ready.front();
        ready.pop_front();
        Client *c = client(handle);
        if (!c || c->running || c->queue.empty())
            continue;
        Job job{handle, std::move(c->queue.front()), RequestContext{c->lastInsertId}, c->flow};
        c->queue.pop_front();
        c->running = true;
        SessionWorker *w = nullptr;
        switch (SessionScheduler::target(c->pinned, c->own, sessionCount == 0)) {
        case RequestTarget::TransactionSession:
            w = session(c->pinned);
            break;
        case RequestTarget::NewOwnSession:
            c->own = createSession(false, true)->id();
            [[fallthrough]];
        case RequestTarget::OwnSession:
            w = session(c->own);
            break;
        case RequestTarget::SharedQueue:
            break;
        }
        if (w)
            w->run(std::move(job));
        else if (pool)
            pool->pushShared(std::move(job));
        keepPolling();
    }
}

// ------------------------------------------------------------------------------------------ from sessions

void BoardServerPrivate::sessionFrame(quint64 handle, const QByteArray &frame)
{
    Client *c = client(handle);
    if (!c)
        return;
    c->flow->handedToSocket(frame.size());
    sendToClient(*c, frame);
}

void BoardServerPrivate::sessionLog(quint64 handle, const QString &line)
{
    requestLog(line, client(handle));
}

void BoardServerPrivate::sessionJobDone(quint64 sessionId, quint64 handle, const RequestOutcome &outcome,
                                        const QByteArray &frames)
{
    keepPolling();
    if (!frames.isEmpty())
        sessionFrame(handle, frames);
    Client *c = client(handle); // may be gone now: sessionFrame disconnects slow readers
    if (!c) {
        // A client gone before its request ended had its transaction rolled back by the session; this
        // covers one that left between the end of the request and now.
        if (outcome.inTransaction)
            if (SessionWorker *w = session(sessionId))
                w->release();
        return;
    }
    c->running = false;
    if (outcome.lastInsertId)
        c->lastInsertId = outcome.lastInsertId;
    if (!c->own)
        c->pinned = outcome.inTransaction ? sessionId : 0;
    if (!c->queue.empty()) {
        ready.push_back(handle);
        dispatch();
    }
}

void BoardServerPrivate::sessionMarqueeStored(quint64 handle, const QString &text, const QString &error)
{
    if (!error.isEmpty()) {
        Client *c = client(handle);
        if (c)
            sendToClient(*c, wire::encodeFrame(wire::Error{0, error}));
        directLog(QStringLiteral("General Error: ") + error);
        return;
    }
    const QByteArray frame = wire::encodeFrame(wire::Broadcast{QStringLiteral("UM") + text});
    std::vector<quint64> loggedIn;
    for (const auto &[h, c] : clients)
        if (c.loggedIn)
            loggedIn.push_back(h);
    for (quint64 h : loggedIn) // sendToClient may drop a slow reader
        if (Client *c = client(h))
            sendToClient(*c, frame);
}

void BoardServerPrivate::sendToClient(Client &c, const QByteArray &frames)
{
    const quint64 handle = c.info.handle;
    if (c.channel->bytesToWrite() == 0)
        c.lastWriteProgress = clock.elapsed();
    c.channel->sendEncoded(frames);
    const qint64 backlog = c.channel->bytesToWrite();
    c.flow->setSocketBacklog(backlog);
    if (backlog > config.unreadLimitBytes)
        dropSlowReader(handle);
}

void BoardServerPrivate::checkStalledReaders()
{
    const qint64 now = clock.elapsed();
    std::vector<quint64> stalled;
    for (const auto &[h, c] : clients)
        if (c.channel->bytesToWrite() > 0 && now - c.lastWriteProgress > config.stallLimitMs)
            stalled.push_back(h);
    for (quint64 h : stalled)
        dropSlowReader(h);
}

void BoardServerPrivate::dropSlowReader(quint64 handle)
{
    if (Client *c = client(handle))
        closeClient(handle, QStringLiteral("Slow reader disconnected: %1 bytes of answers unread%2")
                                .arg(c->channel->bytesToWrite() + c->flow->queuedBytes())
                                .arg(suffix(*c)));
}

// ------------------------------------------------------------------------------------------ BoardServer

BoardServer::BoardServer(QObject *parent) : QObject(parent), d(std::make_unique<BoardServerPrivate>(this))
{
    qRegisterMetaType<qlkb::server::ClientInfo>();
    qRegisterMetaType<qlkb::server::ServerState>();
}

BoardServer::~BoardServer()
{
    d->stop();
}

bool BoardServer::start(const ServerConfig &config)
{
    return d->start(config);
}

void BoardServer::stop()
{
    d->stop();
}

ServerState BoardServer::state() const
{
    return d->listener ? ServerState::Listening : ServerState::Stopped;
}

quint16 BoardServer::serverPort() const
{
    return d->listener ? d->listener->serverPort() : 0;
}

int BoardServer::sessionCount() const
{
    return d->sessionCount;
}

const ServerConfig &BoardServer::config() const
{
    return d->config;
}

void BoardServer::setRequestLogging(bool on)
{
    d->config.requestLogging = on;
}

QList<ClientInfo> BoardServer::clients() const
{
    QList<ClientInfo> out;
    for (const auto &[h, c] : d->clients)
        out.append(c.info);
    return out;
}

int BoardServer::clientCount() const
{
    return int(d->clients.size());
}

} // namespace qlkb::server
