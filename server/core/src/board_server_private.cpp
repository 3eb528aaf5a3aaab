#include "board_server_private.h"

#include "login_gate.h"

#include "db/connection_string.h"
#include "db/db_error.h"
#include "wire/codec.h"
#include "wire/vocabulary.h"

#include <QDeadlineTimer>
#include <QTcpSocket>

#include <algorithm>
#include <chrono>

namespace qlkb::server {

namespace {
// How long stop() waits for running requests before it leaves a session behind.
constexpr int kStopWaitMs = 5000;

QString nowText()
{
    return serverTimeText(QDateTime::currentDateTime());
}

// The connection string names a provider this build has; throws db::DbError with the reason otherwise.
void checkConnectionString(const QString &connectionString)
{
    const db::ConnectionString parsed = db::ConnectionString::parse(connectionString.toStdString());
    bool known = false;
    for (const std::string &p : db::availableProviders())
        known = known || QString::fromStdString(p).compare(QString::fromStdString(parsed.provider()),
                                                           Qt::CaseInsensitive) == 0;
    if (!known)
        throw db::DbError(db::ErrorKind::BadProvider,
                          "the provider \"" + parsed.provider() + "\" is not available");
}

} // namespace

BoardServerPrivate::BoardServerPrivate(BoardServer *server)
    : q(server), dispatcher(clients, sessions, [this] { keepPolling(); }),
      marquee(
          clients, sessions, [this](Client &c, const QByteArray &frame) { sendToClient(c, frame); },
          [this](const QString &line) { directLog(line); })
{
}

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
        checkConnectionString(config.connectionString);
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

    auto candidate = std::make_unique<ClientListener>();
    if (!candidate->listen(config.listenAddress, config.port)) {
        const QString reason = candidate->errorString();
        directLog(QStringLiteral("Socket Error: ") + reason);
        emit q->stateChanged(ServerState::Stopped, reason);
        return false;
    }
    listener = std::move(candidate);
    connect(listener.get(), &ClientListener::connectionsWaiting, this, [this] { accept(); });
    connect(listener.get(), &ClientListener::acceptFailed, this, [this](const QString &reason, int refused) {
        directLog(QStringLiteral("Socket Error: %1; %2 waiting connections refused, accepting paused")
                      .arg(reason)
                      .arg(refused));
    });

    receiveBudget = std::make_shared<net::ReceiveBudget>(config.incomingFrameLimitBytes);
    slowReaders = std::make_unique<SlowReaderWatch>(config.unreadLimitBytes, config.unreadTotalLimitBytes,
                                                    config.stallLimitMs);
    stallCheck = std::make_unique<QTimer>();
    stallCheck->setInterval(slowReaders->checkIntervalMs());
    connect(stallCheck.get(), &QTimer::timeout, this, [this] {
        for (quint64 h : slowReaders->stalled(clients))
            dropSlowReader(h);
    });
    stallCheck->start();
    if (config.idleTransactionLimitMs > 0) {
        idleTransactionCheck = std::make_unique<QTimer>();
        idleTransactionCheck->setInterval(std::clamp(config.idleTransactionLimitMs / 4, 50, 1000));
        connect(idleTransactionCheck.get(), &QTimer::timeout, this, [this] {
            const auto limit = std::chrono::milliseconds(config.idleTransactionLimitMs);
            for (quint64 h : dispatcher.idleTransactions(limit, std::chrono::steady_clock::now()))
                endIdleTransaction(h);
        });
        idleTransactionCheck->start();
    }
    busyPoll = std::make_unique<BusyPoll>();

    dispatcher.setSessionPerClient(sessionCount == 0);
    sessions.open(config.connectionString, sessionCount,
                  std::chrono::milliseconds(std::max(config.statementTimeLimitMs, 0)));

    requestLog(QStringLiteral("服务启动 ") + nowText());
    requestLog(QStringLiteral("Using Connection String ") + config.connectionString);
    emit q->stateChanged(ServerState::Listening, {});
    return true;
}

void BoardServerPrivate::stop()
{
    if (!listener)
        return;
    listener.reset();
    stallCheck.reset();
    idleTransactionCheck.reset();
    busyPoll.reset();

    for (quint64 h : clients.handles())
        dropClient(h);
    dispatcher.clear();
    marquee.clear();
    // A session still running a request after the wait ends on its own (its answers find no client).
    for (quint64 id : sessions.close(QDeadlineTimer(kStopWaitMs)))
        directLog(QStringLiteral("Database session %1 still busy after %2 ms; left to finish on its own")
                      .arg(id)
                      .arg(kStopWaitMs));

    requestLog(QStringLiteral("服务停止 ") + nowText());
    emit q->stateChanged(ServerState::Stopped, QStringLiteral("stopped"));
}

// ------------------------------------------------------------------------------------------ connections

void BoardServerPrivate::accept()
{
    while (listener) {
        QTcpSocket *socket = listener->nextConnection();
        if (!socket)
            break;
        Client &c = clients.add();
        const quint64 handle = c.info.handle;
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
        // Clients send requests, never answers: no row batch or blob a client sends is ever built.
        c.channel->setAdmission([](quint32, qint64) { return false; });
        c.flow->setPauseAbove(std::min(c.flow->pauseAbove(), config.unreadLimitBytes / 2));

        connect(c.channel, &net::FrameChannel::messageReceived, this,
                [this, handle](const wire::Message &m) { onMessage(handle, m); });
        connect(c.channel, &net::FrameChannel::protocolError, this,
                [this, handle](const QString &reason) { protocolError(handle, reason); });
        connect(
            c.channel, &net::FrameChannel::answerRefused, this,
            [this, handle](const wire::RefusedAnswer &refused) {
                protocolError(
                    handle,
                    QStringLiteral("unexpected %1").arg(QLatin1String(wire::messageTypeName(refused.type))));
            });
        // The channel is the timer's context: a connection gone before the limit takes its timer along.
        QTimer::singleShot(LoginGate::kLoginTimeLimitMs, c.channel, [this, handle] {
            if (Client *late = clients.find(handle); late && !late->loggedIn)
                closeClient(handle, QStringLiteral("Login time limit: no login within %1 s%2")
                                        .arg(LoginGate::kLoginTimeLimitMs / 1000)
                                        .arg(suffix(*late)));
        });
        connect(
            socket, &QTcpSocket::disconnected, this, [this, handle] { dropClient(handle); },
            Qt::QueuedConnection);
        connect(socket, &QTcpSocket::errorOccurred, this,
                [this, handle, socket](QAbstractSocket::SocketError e) {
                    // A peer that closes or resets its connection is normal; nothing to log.
                    if (e == QAbstractSocket::RemoteHostClosedError || e == QAbstractSocket::NetworkError)
                        return;
                    if (clients.find(handle))
                        directLog(QStringLiteral("Socket Error: ") + socket->errorString());
                });
        connect(socket, &QTcpSocket::bytesWritten, this, [this, handle](qint64) {
            if (Client *cl = clients.find(handle))
                slowReaders->written(*cl);
        });

        requestLog(QStringLiteral("Connected: ") + c.info.address, &c);
        emit q->clientConnected(c.info);
        sendToClient(c, wire::encodeFrame(wire::ServerCodedMessage{wire::coded_message::ServerGreeting,
                                                                   wire::coded_message::ServerGreetingText}));
    }
}

void BoardServerPrivate::onMessage(quint64 handle, const wire::Message &message)
{
    Client *c = clients.find(handle);
    if (!c)
        return;
    if (!c->loggedIn) {
        onLoginAttempt(*c, message);
        return;
    }
    if (const auto *coded = std::get_if<wire::ClientCodedMessage>(&message)) {
        if (coded->id == wire::coded_message::MarqueeText && !marquee.store(handle, coded->text))
            protocolError(
                handle,
                QStringLiteral("more than %1 marquee texts waiting").arg(MarqueeStore::kMaxWaitingPerClient));
        return; // every other id is dropped without an answer
    }
    if (wire::isRequest(wire::messageType(message))) {
        switch (dispatcher.enqueue(*c, message)) {
        case RequestDispatcher::Enqueued::Yes:
            break;
        case RequestDispatcher::Enqueued::TooManyRequests:
            protocolError(
                handle,
                QStringLiteral("more than %1 requests waiting").arg(RequestDispatcher::kMaxQueuedRequests));
            break;
        case RequestDispatcher::Enqueued::OverConnectionBytes:
            protocolError(handle, QStringLiteral("requests waiting would pass %1 bytes")
                                      .arg(RequestDispatcher::kMaxQueuedRequestBytes));
            break;
        case RequestDispatcher::Enqueued::OverTotalBytes:
            protocolError(handle, QStringLiteral("requests waiting of all connections would pass %1 bytes")
                                      .arg(RequestDispatcher::kMaxQueuedRequestBytesTotal));
            break;
        }
        return;
    }
    protocolError(handle, QStringLiteral("unexpected %1")
                              .arg(QLatin1String(wire::messageTypeName(wire::messageType(message)))));
}

void BoardServerPrivate::onLoginAttempt(Client &c, const wire::Message &message)
{
    const quint64 handle = c.info.handle;
    const LoginGate::Admission admission = LoginGate::admit(message, c.info);
    switch (admission.verdict) {
    case LoginGate::Verdict::NotALogin:
        protocolError(handle, QStringLiteral("%1 before an accepted login")
                                  .arg(QLatin1String(wire::messageTypeName(wire::messageType(message)))));
        return;
    case LoginGate::Verdict::Refused:
        directLog(QStringLiteral("Login refused: user %1%2")
                      .arg(std::get<wire::Login>(message).userName, suffix(c)));
        // Nothing more is read from this connection; the verdict goes out after the delay.
        c.channel->disconnect(this);
        QTimer::singleShot(LoginGate::kRefusalDelayMs, c.channel, [this, handle, answer = admission.answer] {
            Client *refused = clients.find(handle);
            if (!refused)
                return;
            sendToClient(*refused, answer);
            // Lets the verdict reach the client, then closes; disconnected() removes the client.
            if (Client *still = clients.find(handle))
                still->channel->socket()->disconnectFromHost();
        });
        return;
    case LoginGate::Verdict::Accepted: {
        c.loggedIn = true;
        const ClientInfo info = c.info;
        sendToClient(c, admission.answer);
        emit q->clientLoggedIn(info);
        return;
    }
    }
}

void BoardServerPrivate::protocolError(quint64 handle, const QString &reason)
{
    if (Client *c = clients.find(handle))
        closeClient(handle, QStringLiteral("Protocol Error: %1%2").arg(reason, suffix(*c)));
}

void BoardServerPrivate::closeClient(quint64 handle, const QString &logLine)
{
    Client *c = clients.find(handle);
    if (!c)
        return;
    directLog(logLine);
    c->channel->socket()->abort();
    dropClient(handle);
}

// Forgets a connection: its running request is cancelled, its sessions let go of it.
void BoardServerPrivate::dropClient(quint64 handle)
{
    std::optional<Client> gone = clients.take(handle);
    if (!gone)
        return;
    Client &c = *gone;
    slowReaders->forget(c);
    c.flow->cancel();
    c.channel->disconnect(this);
    c.channel->socket()->disconnect(this);
    c.channel->socket()->abort();
    c.channel->deleteLater();
    dispatcher.clientGone(c);
    emit q->clientDisconnected(c.info);
    dispatcher.dispatch();
}

void BoardServerPrivate::sendToClient(Client &c, const QByteArray &frames)
{
    if (slowReaders->send(c, frames))
        dropSlowReader(c.info.handle);
    else if (slowReaders->overTotal() && !totalCheckQueued) {
        // Dropped after the caller's loop over the clients, never under it.
        totalCheckQueued = true;
        QMetaObject::invokeMethod(
            this, [this] { dropLargestReaders(); }, Qt::QueuedConnection);
    }
}

void BoardServerPrivate::dropLargestReaders()
{
    totalCheckQueued = false;
    for (quint64 h : slowReaders->largestOverTotal(clients))
        if (Client *c = clients.find(h))
            closeClient(h, QStringLiteral("Slow reader disconnected: %1 bytes of answers unread while all "
                                          "clients' unread answers passed %2 bytes%3")
                               .arg(c->countedBacklog)
                               .arg(config.unreadTotalLimitBytes)
                               .arg(suffix(*c)));
}

void BoardServerPrivate::dropSlowReader(quint64 handle)
{
    if (Client *c = clients.find(handle))
        closeClient(handle, QStringLiteral("Slow reader disconnected: %1 bytes of answers unread%2")
                                .arg(c->channel->bytesToWrite() + c->flow->queuedBytes())
                                .arg(suffix(*c)));
}

// A client that went on would take its next statements for part of the transaction; they would take
// effect one by one instead. So it hears why, and its connection closes before it sends any.
void BoardServerPrivate::endIdleTransaction(quint64 handle)
{
    Client *c = clients.find(handle);
    if (!c)
        return;
    dispatcher.rollBackIdleTransaction(*c);
    c->channel->disconnect(this); // what it sends from now on is not read
    const QString why =
        QStringLiteral("idle for more than %1 s").arg((config.idleTransactionLimitMs + 999) / 1000);
    directLog(QStringLiteral("Transaction rolled back (%1); connection closed%2").arg(why, suffix(*c)));
    sendToClient(*c, wire::encodeFrame(wire::Error{0, QStringLiteral("Transaction rolled back: ") + why}));
    // Lets the Error reach the client, then closes; disconnected() removes the client.
    if (Client *still = clients.find(handle))
        still->channel->socket()->disconnectFromHost();
}

// ------------------------------------------------------------------------------------------ from sessions

void BoardServerPrivate::sessionFrame(quint64 handle, const QByteArray &frame)
{
    Client *c = clients.find(handle);
    if (!c)
        return;
    c->flow->handedToSocket(frame.size());
    sendToClient(*c, frame);
}

void BoardServerPrivate::sessionLog(quint64 handle, const QString &line)
{
    requestLog(line, clients.find(handle));
}

void BoardServerPrivate::sessionJobDone(quint64 session, quint64 handle, const RequestOutcome &outcome,
                                        const QByteArray &frames)
{
    keepPolling();
    if (!frames.isEmpty())
        sessionFrame(handle, frames); // may drop a slow reader
    dispatcher.requestEnded(session, handle, outcome);
}

void BoardServerPrivate::sessionMarqueeStored(quint64 handle, const QString &text, const QString &error)
{
    marquee.stored(handle, text, error);
}

} // namespace qlkb::server
