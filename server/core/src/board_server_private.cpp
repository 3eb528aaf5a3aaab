/*
 * Gives BoardServerPrivate its bodies, on two threads. The main-thread calls (startFromMain,
 * stopFromMain, shutDownFromMain) run start() and stop() on the network loop through runAndWait,
 * copy what the main thread shows, then emit the notices queued so far. Everything else runs on
 * the network thread: accepted sockets become clients with a login deadline, messages go through
 * the login gate and then to the dispatcher, and every frame for a client passes sendToClient and
 * the unread-answer limits. Sessions report through the SessionListener methods. Their threads may
 * also end a request quietly into quietEnds, which settleQuietEnds and updateAwaited reconcile
 * under quietMutex before any running request is looked at.
 */
#include "board_server_private.h"

#include "login_gate.h"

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
    // Stamps the start and stop lines of the request log with the current local time.
    return serverTimeText(QDateTime::currentDateTime());
}

// The connection string names a provider this build has; throws db::DbError with the reason otherwise.
void checkConnectionString(const QString &connectionString)
{
    const db::ConnectionString parsed = db::ConnectionString::parse(connectionString.toStdString());
    // Stays true once any available provider matched.
    bool known = false;
    // Provider names are compared without regard to case, so a string that names a known provider
    // in other letter case still passes.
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
    // A default (zero) error_code means the connection ended without an error; that counts as
    // ordinary too.
    return !error || error == asio::error::eof || error == asio::error::connection_reset ||
           error == asio::error::broken_pipe || error == asio::error::timed_out ||
           error == asio::error::connection_aborted || error == asio::error::host_unreachable ||
           error == asio::error::network_unreachable;
}

} // namespace

// The session pool gets two ways back onto the network thread: post runs a function there soon,
// postAfter after a delay. The marquee store sends through sendToClient, so its frames count
// against the unread-answer limits, and it logs through directLog.
BoardServerPrivate::BoardServerPrivate(BoardServer *server)
    : q(server), sessions(
                     this, [this](std::function<void()> fn) { loop.post(std::move(fn)); },
                     [this](std::chrono::milliseconds delay, std::function<void()> fn) {
                         loop.postAfter(delay, std::move(fn));
                     }),
      dispatcher(clients, sessions),
      marquee(
          clients, sessions, [this](Client &c, const QByteArray &frame) { sendToClient(c, frame); },
          [this](const QString &line) { directLog(line); })
{
}

BoardServerPrivate::~BoardServerPrivate()
{
    // Stops listening and the network loop before any member is destroyed.
    shutDownFromMain();
}

// ------------------------------------------------------------------------------------------ main thread

bool BoardServerPrivate::startFromMain(const ServerConfig &cfg)
{
    // A second start while listening reports success and keeps the config of the first.
    if (listening)
        return true;
    shownConfig = cfg;
    requestLogging = cfg.requestLogging;
    bool started = false;
    // start() runs on the network thread while this thread waits, so started and the shown values
    // are read afterwards without a lock.
    loop.runAndWait([&] {
        started = start(cfg);
        shownPort = started ? listener->port() : 0;
        shownSessionCount = sessionCount;
    });
    listening = started;
    // Emits at once what start() queued (log lines, the state change) instead of waiting for the
    // queued delivery; that delivery then finds the list empty.
    deliverNotices();
    return started;
}

void BoardServerPrivate::stopFromMain()
{
    if (!listening)
        return;
    // Blocks until the network thread has dropped every client and closed the sessions.
    loop.runAndWait([this] { stop(); });
    listening = false;
    shownPort = 0;
    deliverNotices();
}

void BoardServerPrivate::shutDownFromMain()
{
    // stop() must run while the loop still runs, since its work is done on the loop's thread.
    stopFromMain();
    loop.stop();
    // What the network thread still held for the main thread is of no use now.
    std::lock_guard lock(m_noticeMutex);
    m_notices.clear();
}

void BoardServerPrivate::setRequestLogging(bool on)
{
    // Only the flags change. requestLogging is atomic, so a running server follows it from its
    // next requestLog call on.
    shownConfig.requestLogging = on;
    requestLogging = on;
}

void BoardServerPrivate::notify(std::function<void()> notice)
{
    // Only a notice that finds the list empty posts a delivery, because one queued deliverNotices
    // call takes every notice added before it runs. E.g. three notifies in a row post one call,
    // which emits all three in order.
    bool first = false;
    {
        std::lock_guard lock(m_noticeMutex);
        first = m_notices.empty();
        m_notices.push_back(std::move(notice));
    }
    // The call is queued to q's thread, so the signals are emitted there and never on the thread
    // that notified.
    if (first)
        QMetaObject::invokeMethod(
            q, [this] { deliverNotices(); }, Qt::QueuedConnection);
}

void BoardServerPrivate::deliverNotices()
{
    // Swapped out under the lock and run outside it, so a slot that leads to another notify does
    // not block on m_noticeMutex. A notice added during the run finds the list empty and posts its
    // own delivery.
    std::vector<std::function<void()>> notices;
    {
        std::lock_guard lock(m_noticeMutex);
        notices.swap(m_notices);
    }
    for (const std::function<void()> &notice : notices)
        notice();
}

void BoardServerPrivate::logClipped(const QString &line)
{
    // The line writer gets the line now, on the calling thread; the logLine signal follows later
    // through the notices.
    if (lineWriter)
        lineWriter(line);
    notify([this, line] { emit q->logLine(line); });
}

// ------------------------------------------------------------------------------------------ start / stop

void BoardServerPrivate::failStart(const QString &reason)
{
    // A failed start is logged and told to the main thread as Stopped with the reason.
    directLog(QStringLiteral("Server not started: ") + reason);
    notify([this, reason] { emit q->stateChanged(ServerState::Stopped, reason); });
}

bool BoardServerPrivate::start(const ServerConfig &cfg)
{
    // Already listening: nothing changes, and the running config stays.
    if (listener)
        return true;
    config = cfg;
    // A blank or all-whitespace connection string fails before any socket is opened.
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

    // Zero is in range and gives each client its own session (see setSessionPerClient below). A
    // negative count becomes 1 and one above kMaxSessions becomes kMaxSessions; e.g. -3 logs a
    // line naming -3 and uses 1.
    sessionCount = config.sessionCount;
    if (sessionCount < 0 || sessionCount > kMaxSessions) {
        const int clamped = sessionCount < 0 ? 1 : kMaxSessions;
        directLog(QStringLiteral("Database sessions %1 out of range (0..%2), using %3")
                      .arg(sessionCount)
                      .arg(kMaxSessions)
                      .arg(clamped));
        sessionCount = clamped;
    }

    // Kept only once listen() succeeded, so a failed start leaves listener null and the next start
    // tries afresh.
    auto candidate = std::make_unique<ClientListener>(
        loop.context(),
        [this](asio::ip::tcp::socket socket, const QString &address, quint16 port) {
            accept(std::move(socket), address, port);
        },
        [this](const QString &reason, int refused) {
            directLog(QStringLiteral("Socket Error: %1; %2 waiting connections refused, accepting paused")
                          .arg(reason)
                          .arg(refused));
        });
    if (!candidate->listen(config.listenAddress, config.port)) {
        const QString reason = candidate->errorString();
        directLog(QStringLiteral("Socket Error: ") + reason);
        notify([this, reason] { emit q->stateChanged(ServerState::Stopped, reason); });
        return false;
    }
    listener = std::move(candidate);

    // Built anew on each start from the new config's limits. The receive budget is shared by every
    // connection accepted from now on.
    receiveBudget = std::make_shared<net::ReceiveBudget>(config.incomingFrameLimitBytes);
    slowReaders = std::make_unique<SlowReaderWatch>(config.unreadLimitBytes, config.unreadTotalLimitBytes,
                                                    config.stallLimitMs);
    // Every interval the watch names the stalled clients, and each of them is dropped as a slow
    // reader.
    stallCheck = std::make_unique<RepeatingTimer>(
        loop.context(), std::chrono::milliseconds(slowReaders->checkIntervalMs()), [this] {
            for (quint64 h : slowReaders->stalled(clients))
                dropSlowReader(h);
        });
    // Checked about four times per limit, kept within 50..1000 ms: a 2000 ms limit checks every
    // 500 ms, 100 ms every 50 ms, 60000 ms every 1000 ms. A transaction may therefore stay idle
    // past the limit by up to one interval.
    if (config.idleTransactionLimitMs > 0) {
        idleTransactionCheck = std::make_unique<RepeatingTimer>(
            loop.context(),
            std::chrono::milliseconds(std::clamp(config.idleTransactionLimitMs / 4, 50, 1000)), [this] {
                // Quiet ends are settled first, so the dispatcher judges idleness on requests that
                // are up to date.
                settleQuietEnds();
                const auto limit = std::chrono::milliseconds(config.idleTransactionLimitMs);
                for (quint64 h : dispatcher.idleTransactions(limit, std::chrono::steady_clock::now()))
                    endIdleTransaction(h);
            });
    }
    // A fresh timer with nothing waiting on it, so the flag starts cleared.
    loginCheck = std::make_unique<asio::steady_timer>(loop.context());
    loginCheckArmed = false;

    dispatcher.setSessionPerClient(sessionCount == 0);
    // A negative statement time limit is passed as zero.
    sessions.open(config.connectionString, sessionCount,
                  std::chrono::milliseconds(std::max(config.statementTimeLimitMs, 0)));

    requestLog(QStringLiteral("服务启动 ") + nowText());
    requestLog(QStringLiteral("Using Connection String ") + config.connectionString);
    // Queued after the log lines, so the main thread emits them before the state change.
    notify([this] { emit q->stateChanged(ServerState::Listening, {}); });
    return true;
}

void BoardServerPrivate::stop()
{
    // Not listening: nothing to stop.
    if (!listener)
        return;
    // The listener and the timers go first, so no new connection or check starts while the clients
    // are dropped. Destroying loginCheck ends its pending wait with an error, which its handler
    // ignores.
    listener.reset();
    stallCheck.reset();
    idleTransactionCheck.reset();
    loginCheck.reset();
    loginCheckArmed = false;
    loginDeadlines.clear();

    // Each client is dropped as if its connection had ended: its requests are cancelled and the
    // main thread hears that it left.
    for (quint64 h : clients.handles())
        dropClient(h);
    dispatcher.clear();
    marquee.clear();
    // A session still running a request after the wait ends on its own (its answers find no client).
    for (quint64 id : sessions.close(QDeadlineTimer(kStopWaitMs)))
        directLog(QStringLiteral("Database session %1 still busy after %2 ms; left to finish on its own")
                      .arg(id)
                      .arg(kStopWaitMs));

    // refusals is left as it is: its timers run on and answer through it.
    requestLog(QStringLiteral("服务停止 ") + nowText());
    notify([this] { emit q->stateChanged(ServerState::Stopped, QStringLiteral("stopped")); });
}

// ------------------------------------------------------------------------------------------ connections

void BoardServerPrivate::accept(asio::ip::tcp::socket socket, const QString &address, quint16 port)
{
    // The registry hands out the handle; everything else about the client is filled in here.
    Client &c = clients.add();
    const quint64 handle = c.info.handle;
    c.info.address = address;
    c.info.port = port;
    c.info.connectedSince = QDateTime::currentDateTime();
    c.connection = std::make_shared<ClientConnection>(std::move(socket), handle, *this, receiveBudget);
    // Clients send requests, never answers: no row batch or blob a client sends is ever built.
    c.connection->setAdmission([](quint32, qint64) { return false; });
    // The flow's pause threshold becomes the smaller of its own and half the per-client unread
    // limit; e.g. a 1000000 byte limit and a threshold of 800000 give 500000.
    c.flow->setPauseAbove(std::min(c.flow->pauseAbove(), config.unreadLimitBytes / 2));
    // Every deadline is the same span after its accept, so pushing at the back keeps the deque in
    // deadline order.
    loginDeadlines.emplace_back(
        std::chrono::steady_clock::now() + std::chrono::milliseconds(LoginGate::kLoginTimeLimitMs), handle);
    armLoginCheck();

    requestLog(QStringLiteral("Connected: ") + c.info.address, &c);
    // The notice holds its own copy of the info, since the client may be gone when the main thread
    // runs it.
    notify([this, info = c.info] {
        shownClients[info.handle] = info;
        emit q->clientConnected(info);
    });
    // The greeting is queued before the connection starts reading, so it is the first frame the
    // client gets.
    sendToClient(c, wire::encodeFrame(wire::ServerCodedMessage{wire::coded_message::ServerGreeting,
                                                               wire::coded_message::ServerGreetingText}));
    // sendToClient may have dropped the client over the unread limit, so it is looked up again
    // before it starts.
    if (Client *still = clients.find(handle))
        still->connection->start();
}

// One timer for every login deadline: they come in accept order.
void BoardServerPrivate::armLoginCheck()
{
    // Only one wait at a time, and none once stop() has reset the timer.
    if (loginCheckArmed || loginDeadlines.empty() || !loginCheck)
        return;
    loginCheckArmed = true;
    // The front holds the earliest deadline, as they were pushed in order.
    loginCheck->expires_at(loginDeadlines.front().first);
    loginCheck->async_wait([this](const std::error_code &error) {
        if (error)
            return; // stopped: the timer is gone
        // Cleared before the check, so checkLoginDeadlines can arm the wait for the next deadline.
        loginCheckArmed = false;
        checkLoginDeadlines();
    });
}

void BoardServerPrivate::checkLoginDeadlines()
{
    const auto now = std::chrono::steady_clock::now();
    // Takes every passed deadline; a client gone or logged in by then just loses its entry. E.g.
    // deadlines at 1 s, 2 s and 5 s checked at 2.5 s: the first two are handled and the timer
    // waits for 5 s.
    while (!loginDeadlines.empty() && loginDeadlines.front().first <= now) {
        const quint64 handle = loginDeadlines.front().second;
        loginDeadlines.pop_front();
        if (Client *late = clients.find(handle); late && !late->loggedIn)
            closeClient(handle, QStringLiteral("Login time limit: no login within %1 s%2")
                                    .arg(LoginGate::kLoginTimeLimitMs / 1000)
                                    .arg(suffix(*late)));
    }
    armLoginCheck();
}

void BoardServerPrivate::connectionMessage(quint64 handle, const wire::Message &message)
{
    onMessage(handle, message);
}

void BoardServerPrivate::connectionRefusedAnswer(quint64 handle, const wire::RefusedAnswer &refused)
{
    // A client sends requests only, so an answer type from it is a protocol error naming that
    // type.
    protocolError(handle,
                  QStringLiteral("unexpected %1").arg(QLatin1String(wire::messageTypeName(refused.type))));
}

void BoardServerPrivate::connectionProtocolError(quint64 handle, const QString &reason)
{
    protocolError(handle, reason);
}

void BoardServerPrivate::connectionWritten(quint64 handle)
{
    // The client may be gone by now; only a registered one is passed to the slow-reader watch.
    if (Client *c = clients.find(handle))
        slowReaders->written(*c);
}

void BoardServerPrivate::connectionEnded(quint64 handle, const std::error_code &error)
{
    // Only unusual errors of a still-registered client are logged. dropClient takes the client out
    // before it aborts the connection, so an end it caused logs nothing.
    if (!isOrdinaryEnd(error) && clients.find(handle))
        directLog(QStringLiteral("Socket Error: ") + QString::fromStdString(error.message()));
    dropClient(handle);
}

void BoardServerPrivate::onMessage(quint64 handle, const wire::Message &message)
{
    // Quiet ends are settled first, as for everything that looks at a client's running request.
    settleQuietEnds();
    Client *c = clients.find(handle);
    if (!c)
        return;
    // Until a login is accepted, every message goes to the login gate.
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
    // A request goes to the dispatcher's queue; each limit it would pass closes the connection
    // with a reason naming that limit.
    if (wire::isRequest(wire::messageType(message))) {
        switch (dispatcher.enqueue(*c, message)) {
        case RequestDispatcher::Enqueued::Yes:
            // The queue grew, so the client may now be awaited.
            updateAwaited(handle);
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
    case LoginGate::Verdict::Refused: {
        // The refused user is named in the log, with the client's address and port.
        directLog(QStringLiteral("Login refused: user %1%2")
                      .arg(std::get<wire::Login>(message).userName, suffix(c)));
        const QString address = c.info.address;
        // The schedule decides when the refusal is answered; until then the connection stays open
        // and its input is ignored.
        const std::optional<RefusalSchedule::Clock::time_point> verdictAt = refusals.schedule(address);
        if (!verdictAt) {
            // Too many refusals of this address wait, or of too many addresses: closed without a verdict.
            dropClient(handle);
            return;
        }
        // Nothing more is read from this connection; the verdict goes out when its time comes.
        c.connection->ignoreInput();
        // The delay is rounded up so the verdict never goes out before verdictAt.
        loop.postAfter(
            std::chrono::ceil<std::chrono::milliseconds>(*verdictAt - RefusalSchedule::Clock::now()),
            [this, handle, address, answer = admission.answer] {
                // Told even when the client has gone, so each scheduled refusal of the address is
                // answered exactly once in the schedule.
                refusals.answered(address);
                Client *refused = clients.find(handle);
                if (!refused)
                    return;
                // Sending may drop the client, hence the second lookup before closing.
                sendToClient(*refused, answer);
                // Lets the verdict reach the client, then closes; connectionEnded() removes it.
                if (Client *still = clients.find(handle))
                    still->connection->closeAfterWriting();
            });
        return;
    }
    case LoginGate::Verdict::Accepted: {
        // From now on onMessage passes this client's messages on instead of to the gate.
        c.loggedIn = true;
        // Told before the answer goes out: a client that sees its login accepted finds itself listed.
        notify([this, info = c.info] {
            shownClients[info.handle] = info;
            emit q->clientLoggedIn(info);
        });
        sendToClient(c, admission.answer);
        return;
    }
    }
}

void BoardServerPrivate::protocolError(quint64 handle, const QString &reason)
{
    // A client already gone is not reported again.
    if (Client *c = clients.find(handle))
        closeClient(handle, QStringLiteral("Protocol Error: %1%2").arg(reason, suffix(*c)));
}

void BoardServerPrivate::closeClient(quint64 handle, const QString &logLine)
{
    // A client already dropped logs nothing, so only the first reason given for a client is
    // logged.
    if (!clients.find(handle))
        return;
    directLog(logLine);
    dropClient(handle);
}

// Forgets a connection, once: its running request is cancelled, its sessions let go of it, and the main
// thread hears that it is gone.
void BoardServerPrivate::dropClient(quint64 handle)
{
    // Settled first, so the dispatcher cancels the request that is really running.
    settleQuietEnds();
    // take() removes the client at once, so any later call for this handle returns here.
    std::optional<Client> gone = clients.take(handle);
    if (!gone)
        return;
    Client &c = *gone;
    slowReaders->forget(c);
    c.flow->cancel();
    c.connection->abort();
    dispatcher.clientGone(c);
    // The disconnect line goes to the line writer at once; the main thread learns of the client's
    // leaving through the notice below.
    if (lineWriter)
        lineWriter(disconnectedLogLine(c.info.address, c.info.port));
    notify([this, info = c.info] {
        shownClients.erase(info.handle);
        emit q->clientDisconnected(info);
    });
    // The client is gone, so it leaves awaited; then its session may take another client's
    // request.
    updateAwaited(handle);
    dispatcher.dispatch();
}

void BoardServerPrivate::sendToClient(Client &c, const QByteArray &frames)
{
    // send() queues the frames and tells whether this client is now over its own unread limit.
    checkUnread(c, slowReaders->send(c, frames));
}

void BoardServerPrivate::checkUnread(Client &c, bool overLimit)
{
    // Over its own limit, the client is dropped at once. Over the total only, one
    // dropLargestReaders is posted however many sends pass the total before it runs.
    if (overLimit)
        dropSlowReader(c.info.handle);
    else if (slowReaders->overTotal() && !totalCheckQueued) {
        // Dropped after the caller's loop over the clients, never under it.
        totalCheckQueued = true;
        loop.post([this] { dropLargestReaders(); });
    }
}

void BoardServerPrivate::dropLargestReaders()
{
    // Cleared first, so a later send can post the next check.
    totalCheckQueued = false;
    // Before the first start there is no watch.
    if (!slowReaders)
        return;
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
    // The logged count is the socket's unwritten bytes plus the answers still held in the client's
    // flow.
    if (Client *c = clients.find(handle))
        closeClient(handle, QStringLiteral("Slow reader disconnected: %1 bytes of answers unread%2")
                                .arg(c->connection->bytesToWrite() + c->flow->queuedBytes())
                                .arg(suffix(*c)));
}

// A client that went on would take its next statements for part of the transaction; they would take
// effect one by one instead. So it hears why, and its connection closes before it sends any.
void BoardServerPrivate::endIdleTransaction(quint64 handle)
{
    Client *c = clients.find(handle);
    if (!c)
        return;
    // The transaction is rolled back before the client is told, so the Error states what has
    // already happened.
    dispatcher.rollBackIdleTransaction(*c);
    c->connection->ignoreInput(); // what it sends from now on is not read
    // Rounded up to whole seconds: 1500 ms reads 2 s, and 2000 ms reads 2 s as well.
    const QString why =
        QStringLiteral("idle for more than %1 s").arg((config.idleTransactionLimitMs + 999) / 1000);
    directLog(QStringLiteral("Transaction rolled back (%1); connection closed%2").arg(why, suffix(*c)));
    // Sending may drop the client as a slow reader, hence the second lookup.
    sendToClient(*c, wire::encodeFrame(wire::Error{0, QStringLiteral("Transaction rolled back: ") + why}));
    // Lets the Error reach the client, then closes; connectionEnded() removes the client.
    if (Client *still = clients.find(handle))
        still->connection->closeAfterWriting();
}

// ------------------------------------------------------------------------------------------ from sessions

void BoardServerPrivate::sessionFrame(quint64 handle, const QByteArray &frame)
{
    // Frames for a client that has gone are dropped.
    Client *c = clients.find(handle);
    if (!c)
        return;
    // Queued on the socket before the session sees them leave its flow: a session writes to the socket
    // itself only while none of the client's answers is on its way there.
    const std::shared_ptr<ClientFlow> flow = c->flow;
    // The flow is held here because sendToClient may drop the client and destroy the Client that
    // owns it.
    sendToClient(*c, frame);
    flow->handedToSocket(frame.size());
}

void BoardServerPrivate::sessionAnswerLeftQueued(quint64 handle)
{
    Client *c = clients.find(handle);
    if (!c)
        return;
    // The session left part of an answer on the socket; the connection is asked to write it, and
    // the bytes left count against the unread limits.
    c->connection->flushSessionAnswer();
    checkUnread(*c, slowReaders->queuedBySession(*c));
}

void BoardServerPrivate::sessionLog(quint64 handle, const QString &line)
{
    // A client gone by now gets a line without its address suffix.
    requestLog(line, clients.find(handle));
}

void BoardServerPrivate::sessionDirectLog(quint64 handle, const QString &line)
{
    const Client *c = clients.find(handle);
    // Logged whether or not request logging is on.
    logClipped(clipLogLine(line, c ? suffix(*c) : QString()));
}

void BoardServerPrivate::sessionJobDone(quint64 session, quint64 handle, const RequestOutcome &outcome,
                                        const QByteArray &frames)
{
    if (!frames.isEmpty())
        sessionFrame(handle, frames); // may drop a slow reader
    // The request ends only after its frames were queued, so any answers of the client's next
    // request follow them.
    dispatcher.requestEnded(session, handle, outcome);
    updateAwaited(handle);
}

bool BoardServerPrivate::sessionJobDoneQuietly(quint64 session, quint64 handle, const RequestOutcome &outcome)
{
    // Called on a session thread. An awaited client is refused, since its end must reach the
    // network thread to start its next request; any other end waits in quietEnds for
    // settleQuietEnds.
    std::lock_guard lock(quietMutex);
    if (std::find(awaited.begin(), awaited.end(), handle) != awaited.end())
        return false;
    quietEnds.push_back({session, handle, outcome});
    return true;
}

void BoardServerPrivate::settleQuietEnds()
{
    // Taken under the lock and run outside it, so sessions can keep adding quiet ends meanwhile.
    std::vector<QuietEnd> ends;
    {
        std::lock_guard lock(quietMutex);
        if (quietEnds.empty())
            return;
        ends.swap(quietEnds);
    }
    for (const QuietEnd &end : ends)
        dispatcher.requestEnded(end.session, end.client, end.outcome);
}

// A client with requests waiting behind the one running needs the network thread when that one ends: its
// end comes by sessionJobDone, never quietly. One that ended quietly before this is noted now.
void BoardServerPrivate::updateAwaited(quint64 handle)
{
    // Each pass leaves the client awaited only when a request runs with others queued behind it
    // and its end has not already come quietly.
    for (;;) {
        const Client *c = clients.find(handle);
        std::optional<QuietEnd> ended;
        {
            // The check and the push share one lock with sessionJobDoneQuietly, so a session's end
            // is either refused there or found here, never missed by both.
            std::lock_guard lock(quietMutex);
            std::erase(awaited, handle);
            if (!c || !c->running || c->queue.empty())
                return;
            // A quiet end found here is settled now, which may start the next request, and the
            // loop checks again.
            const auto it = std::find_if(quietEnds.begin(), quietEnds.end(),
                                         [handle](const QuietEnd &end) { return end.client == handle; });
            if (it == quietEnds.end()) {
                awaited.push_back(handle);
                return;
            }
            ended = *it;
            quietEnds.erase(it);
        }
        dispatcher.requestEnded(ended->session, ended->client, ended->outcome); // runs the next request
    }
}

void BoardServerPrivate::sessionMarqueeStored(quint64 handle, const QString &text, const QString &error)
{
    // The marquee store holds the session's answer to this client's stored text.
    marquee.stored(handle, text, error);
}

} // namespace qlkb::server
