#include "network_side.h"

#include "db/connection_string.h"
#include "db/db_error.h"
#include "wire/codec.h"
#include "wire/vocabulary.h"

#include <QDeadlineTimer>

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

// A peer that closes or resets its connection, or whose network vanished, is normal; nothing to log.
bool isOrdinaryEnd(const std::error_code &error)
{
    return !error || error == asio::error::eof || error == asio::error::connection_reset ||
           error == asio::error::broken_pipe || error == asio::error::timed_out ||
           error == asio::error::connection_aborted || error == asio::error::host_unreachable ||
           error == asio::error::network_unreachable;
}

} // namespace

NetworkSide::NetworkSide(NetworkLoop &loop, ServerLog &log, ServerEvents &events)
    : m_loop(loop), m_log(log), m_events(events),
      m_sessions(
          this, [this](std::function<void()> fn) { m_loop.post(std::move(fn)); },
          [this](std::chrono::milliseconds delay, std::function<void()> fn) {
              m_loop.postAfter(delay, std::move(fn));
          }),
      m_dispatcher(m_clients, m_sessions),
      m_marquee(
          m_clients, m_sessions, [this](Client &c, const QByteArray &frame) { sendToClient(c, frame); },
          [this](const QString &line) { m_log.direct(line); }),
      m_loginDeadlines(m_loop.context(), [this](quint64 handle) { loginTimeExpired(handle); })
{
}

NetworkSide::~NetworkSide() = default;

// ------------------------------------------------------------------------------------------ start / stop

void NetworkSide::failStart(const QString &reason)
{
    m_log.direct(QStringLiteral("Server not started: ") + reason);
    m_events.stateChanged(ServerState::Stopped, reason);
}

bool NetworkSide::start(const ServerConfig &config)
{
    if (m_listener)
        return true;
    m_config = config;
    if (m_config.connectionString.trimmed().isEmpty()) {
        failStart(QStringLiteral("no connection string is configured"));
        return false;
    }
    try {
        checkConnectionString(m_config.connectionString);
    } catch (const db::DbError &e) {
        failStart(QString::fromStdString(e.message()));
        return false;
    }

    m_sessionCount = m_config.sessionCount;
    if (m_sessionCount < 0 || m_sessionCount > kMaxSessions) {
        const int clamped = m_sessionCount < 0 ? 1 : kMaxSessions;
        m_log.direct(QStringLiteral("Database sessions %1 out of range (0..%2), using %3")
                         .arg(m_sessionCount)
                         .arg(kMaxSessions)
                         .arg(clamped));
        m_sessionCount = clamped;
    }

    auto candidate = std::make_unique<ClientListener>(
        m_loop.context(),
        [this](asio::ip::tcp::socket socket, const QString &address, quint16 port) {
            accept(std::move(socket), address, port);
        },
        [this](const QString &reason, int refused) {
            m_log.direct(QStringLiteral("Socket Error: %1; %2 waiting connections refused, accepting paused")
                             .arg(reason)
                             .arg(refused));
        });
    if (!candidate->listen(m_config.listenAddress, m_config.port)) {
        const QString reason = candidate->errorString();
        m_log.direct(QStringLiteral("Socket Error: ") + reason);
        m_events.stateChanged(ServerState::Stopped, reason);
        return false;
    }
    m_listener = std::move(candidate);

    m_receiveBudget = std::make_shared<net::ReceiveBudget>(m_config.incomingFrameLimitBytes);
    m_slowReaders = std::make_unique<SlowReaderWatch>(m_config.unreadLimitBytes,
                                                      m_config.unreadTotalLimitBytes, m_config.stallLimitMs);
    m_stallCheck = std::make_unique<RepeatingTimer>(
        m_loop.context(), std::chrono::milliseconds(m_slowReaders->checkIntervalMs()), [this] {
            for (quint64 h : m_slowReaders->stalled(m_clients))
                dropSlowReader(h);
        });
    if (m_config.idleTransactionLimitMs > 0) {
        m_idleTransactionCheck = std::make_unique<RepeatingTimer>(
            m_loop.context(),
            std::chrono::milliseconds(std::clamp(m_config.idleTransactionLimitMs / 4, 50, 1000)),
            [this] { checkIdleTransactions(); });
    }

    m_dispatcher.setSessionPerClient(m_sessionCount == 0);
    m_sessions.open(m_config.connectionString, m_sessionCount,
                    std::chrono::milliseconds(std::max(m_config.statementTimeLimitMs, 0)));

    m_log.request(QStringLiteral("服务启动 ") + nowText());
    m_log.request(QStringLiteral("Using Connection String ") + m_config.connectionString);
    m_events.stateChanged(ServerState::Listening, {});
    return true;
}

void NetworkSide::stop()
{
    if (!m_listener)
        return;
    m_listener.reset();
    m_stallCheck.reset();
    m_idleTransactionCheck.reset();
    m_loginDeadlines.clear();

    for (quint64 h : m_clients.handles())
        dropClient(h);
    m_dispatcher.clear();
    m_marquee.clear();
    // A session still running a request after the wait ends on its own (its answers find no client).
    for (quint64 id : m_sessions.close(QDeadlineTimer(kStopWaitMs)))
        m_log.direct(QStringLiteral("Database session %1 still busy after %2 ms; left to finish on its own")
                         .arg(id)
                         .arg(kStopWaitMs));

    m_log.request(QStringLiteral("服务停止 ") + nowText());
    m_events.stateChanged(ServerState::Stopped, QStringLiteral("stopped"));
}

// ------------------------------------------------------------------------------------------ connections

void NetworkSide::accept(asio::ip::tcp::socket socket, const QString &address, quint16 port)
{
    Client &c = m_clients.add();
    const quint64 handle = c.info.handle;
    c.info.address = address;
    c.info.port = port;
    c.info.connectedSince = QDateTime::currentDateTime();
    c.connection = std::make_shared<ClientConnection>(
        std::move(socket), handle, static_cast<ConnectionEvents &>(*this), m_receiveBudget);
    // Clients send requests, never answers: no row batch or blob a client sends is ever built.
    c.connection->setAdmission([](quint32, qint64) { return false; });
    c.flow->setPauseAbove(std::min(c.flow->pauseAbove(), m_config.unreadLimitBytes / 2));
    m_loginDeadlines.add(handle);

    m_log.request(QStringLiteral("Connected: ") + c.info.address, &c);
    m_events.clientConnected(c.info);
    sendToClient(c, wire::encodeFrame(wire::ServerCodedMessage{wire::coded_message::kServerGreeting,
                                                               wire::coded_message::kServerGreetingText}));
    if (Client *still = m_clients.find(handle))
        still->connection->start();
}

void NetworkSide::loginTimeExpired(quint64 handle)
{
    if (Client *late = m_clients.find(handle); late && !late->loggedIn)
        closeClient(handle, QStringLiteral("Login time limit: no login within %1 s%2")
                                .arg(LoginGate::kLoginTimeLimitMs / 1000)
                                .arg(clientSuffix(*late)));
}

void NetworkSide::connectionMessage(quint64 handle, const wire::Message &message)
{
    onMessage(handle, message);
}

void NetworkSide::connectionRefusedAnswer(quint64 handle, const wire::RefusedAnswer &refused)
{
    protocolError(handle,
                  QStringLiteral("unexpected %1").arg(QLatin1String(wire::messageTypeName(refused.type))));
}

void NetworkSide::connectionProtocolError(quint64 handle, const QString &reason)
{
    protocolError(handle, reason);
}

void NetworkSide::connectionWritten(quint64 handle)
{
    if (Client *c = m_clients.find(handle))
        m_slowReaders->written(*c);
}

void NetworkSide::connectionEnded(quint64 handle, const std::error_code &error)
{
    if (!isOrdinaryEnd(error) && m_clients.find(handle))
        m_log.direct(QStringLiteral("Socket Error: ") + QString::fromStdString(error.message()));
    dropClient(handle);
}

void NetworkSide::onMessage(quint64 handle, const wire::Message &message)
{
    m_quietEnds.settle(m_dispatcher);
    Client *c = m_clients.find(handle);
    if (!c)
        return;
    if (!c->loggedIn) {
        onLoginAttempt(*c, message);
        return;
    }
    if (const auto *coded = std::get_if<wire::ClientCodedMessage>(&message)) {
        if (coded->id == wire::coded_message::kMarqueeText && !m_marquee.store(handle, coded->text))
            protocolError(
                handle,
                QStringLiteral("more than %1 marquee texts waiting").arg(MarqueeStore::kMaxWaitingPerClient));
        return; // every other id is dropped without an answer
    }
    if (wire::isRequest(wire::messageType(message))) {
        switch (m_dispatcher.enqueue(*c, message)) {
        case RequestDispatcher::Enqueued::Yes:
            m_quietEnds.update(handle, m_clients, m_dispatcher);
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

void NetworkSide::onLoginAttempt(Client &c, const wire::Message &message)
{
    const quint64 handle = c.info.handle;
    const LoginGate::Admission admission = LoginGate::admit(message, c.info);
    switch (admission.verdict) {
    case LoginGate::Verdict::NotALogin:
        protocolError(handle, QStringLiteral("%1 before an accepted login")
                                  .arg(QLatin1String(wire::messageTypeName(wire::messageType(message)))));
        return;
    case LoginGate::Verdict::Refused: {
        m_log.direct(QStringLiteral("Login refused: user %1%2")
                         .arg(std::get<wire::Login>(message).userName, clientSuffix(c)));
        const QString address = c.info.address;
        const std::optional<RefusalSchedule::Clock::time_point> verdictAt = m_refusals.schedule(address);
        if (!verdictAt) {
            // Too many refusals of this address wait, or of too many addresses: closed without a verdict.
            dropClient(handle);
            return;
        }
        // Nothing more is read from this connection; the verdict goes out when its time comes.
        c.connection->ignoreInput();
        m_loop.postAfter(
            std::chrono::ceil<std::chrono::milliseconds>(*verdictAt - RefusalSchedule::Clock::now()),
            [this, handle, address, answer = admission.answer] {
                m_refusals.answered(address);
                Client *refused = m_clients.find(handle);
                if (!refused)
                    return;
                sendToClient(*refused, answer);
                // Lets the verdict reach the client, then closes; connectionEnded() removes it.
                if (Client *still = m_clients.find(handle))
                    still->connection->closeAfterWriting();
            });
        return;
    }
    case LoginGate::Verdict::Accepted: {
        c.loggedIn = true;
        // Told before the answer goes out: a client that sees its login accepted finds itself listed.
        m_events.clientLoggedIn(c.info);
        sendToClient(c, admission.answer);
        return;
    }
    }
}

void NetworkSide::protocolError(quint64 handle, const QString &reason)
{
    if (Client *c = m_clients.find(handle))
        closeClient(handle, QStringLiteral("Protocol Error: %1%2").arg(reason, clientSuffix(*c)));
}

void NetworkSide::closeClient(quint64 handle, const QString &logLine)
{
    if (!m_clients.find(handle))
        return;
    m_log.direct(logLine);
    dropClient(handle);
}

// Forgets a connection, once: its running request is cancelled, its sessions let go of it, and the main
// thread hears that it is gone.
void NetworkSide::dropClient(quint64 handle)
{
    m_quietEnds.settle(m_dispatcher);
    std::optional<Client> gone = m_clients.take(handle);
    if (!gone)
        return;
    Client &c = *gone;
    m_slowReaders->forget(c);
    c.flow->cancel();
    c.connection->abort();
    m_dispatcher.clientGone(c);
    m_log.request(QStringLiteral("Disconnected: ") + c.info.address, &c);
    m_events.clientDisconnected(c.info);
    m_quietEnds.update(handle, m_clients, m_dispatcher);
    m_dispatcher.dispatch();
}

void NetworkSide::sendToClient(Client &c, const QByteArray &frames)
{
    checkUnread(c, m_slowReaders->send(c, frames));
}

void NetworkSide::checkUnread(Client &c, bool overLimit)
{
    if (overLimit)
        dropSlowReader(c.info.handle);
    else if (m_slowReaders->overTotal() && !m_totalCheckQueued) {
        // Dropped after the caller's loop over the clients, never under it.
        m_totalCheckQueued = true;
        m_loop.post([this] { dropLargestReaders(); });
    }
}

void NetworkSide::dropLargestReaders()
{
    m_totalCheckQueued = false;
    if (!m_slowReaders)
        return;
    for (quint64 h : m_slowReaders->largestOverTotal(m_clients))
        if (Client *c = m_clients.find(h))
            closeClient(h, QStringLiteral("Slow reader disconnected: %1 bytes of answers unread while all "
                                          "clients' unread answers passed %2 bytes%3")
                               .arg(c->countedBacklog)
                               .arg(m_config.unreadTotalLimitBytes)
                               .arg(clientSuffix(*c)));
}

void NetworkSide::dropSlowReader(quint64 handle)
{
    if (Client *c = m_clients.find(handle))
        closeClient(handle, QStringLiteral("Slow reader disconnected: %1 bytes of answers unread%2")
                                .arg(c->connection->bytesToWrite() + c->flow->queuedBytes())
                                .arg(clientSuffix(*c)));
}

// A client that went on would take its next statements for part of the transaction; they would take
// effect one by one instead. So it hears why, and its connection closes before it sends any.
void NetworkSide::endIdleTransaction(quint64 handle)
{
    Client *c = m_clients.find(handle);
    if (!c)
        return;
    m_dispatcher.rollBackIdleTransaction(*c);
    c->connection->ignoreInput(); // what it sends from now on is not read
    const QString why =
        QStringLiteral("idle for more than %1 s").arg((m_config.idleTransactionLimitMs + 999) / 1000);
    m_log.direct(
        QStringLiteral("Transaction rolled back (%1); connection closed%2").arg(why, clientSuffix(*c)));
    sendToClient(*c, wire::encodeFrame(wire::Error{0, QStringLiteral("Transaction rolled back: ") + why}));
    // Lets the Error reach the client, then closes; connectionEnded() removes the client.
    if (Client *still = m_clients.find(handle))
        still->connection->closeAfterWriting();
}

void NetworkSide::checkIdleTransactions()
{
    m_quietEnds.settle(m_dispatcher);
    const auto limit = std::chrono::milliseconds(m_config.idleTransactionLimitMs);
    for (quint64 h : m_dispatcher.idleTransactions(limit, std::chrono::steady_clock::now()))
        endIdleTransaction(h);
}

// ------------------------------------------------------------------------------------------ from sessions

void NetworkSide::sessionFrame(quint64 handle, const QByteArray &frame)
{
    Client *c = m_clients.find(handle);
    if (!c)
        return;
    // Queued on the socket before the session sees them leave its flow: a session writes to the socket
    // itself only while none of the client's answers is on its way there.
    const std::shared_ptr<ClientFlow> flow = c->flow;
    sendToClient(*c, frame);
    flow->handedToSocket(frame.size());
}

void NetworkSide::sessionAnswerLeftQueued(quint64 handle)
{
    Client *c = m_clients.find(handle);
    if (!c)
        return;
    c->connection->flushSessionAnswer();
    checkUnread(*c, m_slowReaders->queuedBySession(*c));
}

void NetworkSide::sessionLog(quint64 handle, const QString &line)
{
    m_log.request(line, m_clients.find(handle));
}

void NetworkSide::sessionDirectLog(quint64 handle, const QString &line)
{
    m_log.direct(line, m_clients.find(handle));
}

void NetworkSide::sessionJobDone(quint64 session, quint64 handle, const RequestOutcome &outcome,
                                 const QByteArray &frames)
{
    if (!frames.isEmpty())
        sessionFrame(handle, frames); // may drop a slow reader
    m_dispatcher.requestEnded(session, handle, outcome);
    m_quietEnds.update(handle, m_clients, m_dispatcher);
}

bool NetworkSide::sessionJobDoneQuietly(quint64 session, quint64 handle, const RequestOutcome &outcome)
{
    return m_quietEnds.take(session, handle, outcome);
}

void NetworkSide::sessionMarqueeStored(quint64 handle, const QString &text, const QString &error)
{
    m_marquee.stored(handle, text, error);
}

} // namespace qlkb::server
