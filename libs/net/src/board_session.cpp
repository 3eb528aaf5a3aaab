/*
 * The client side of a board session drives one FrameChannel through Connecting, LoggingIn and
 * LoggedIn. connectToServer builds the socket and channel and wires their signals,
 * onSocketConnected sends the login, and an accepted verdict in onMessage moves to LoggedIn and
 * sends the frames held back meanwhile. Each request gets an id and a Pending entry; its answer
 * frames fill that entry's Reply until a closing frame calls finish, which removes the entry and
 * hands the reply to the handler, then to replyReady. Connect errors, timeouts and lost
 * connections all end through dropConnection followed by failAll.
 */
#include "net/board_session.h"

#include <algorithm>

namespace qlkb::net {

namespace {
// Answer frames are routed by this id; sendRequest never hands out 0, so a message without a
// requestId member finds no pending request.
quint32 requestIdOf(const wire::Message &message)
{
    return std::visit(
        [](const auto &m) -> quint32 {
            if constexpr (requires { m.requestId; })
                return m.requestId;
            else
                return 0;
        },
        message);
}
} // namespace

BoardSession::BoardSession(QObject *parent) : QObject(parent)
{
    // Lets a Reply travel through queued signal connections.
    qRegisterMetaType<qlkb::net::Reply>();
    m_connectTimer.setSingleShot(true);
    connect(&m_connectTimer, &QTimer::timeout, this, &BoardSession::onConnectTimeout);
    // The sweep runs only while requests wait, so a request fails up to about 100 ms after its
    // limit.
    m_deadlineTimer.setInterval(100);
    connect(&m_deadlineTimer, &QTimer::timeout, this, &BoardSession::checkDeadlines);
}

BoardSession::~BoardSession()
{
    // The channel's and socket's connections to this object are cut first, so that abort() reaches
    // none of its slots while it is being destroyed.
    if (m_channel) {
        m_channel->disconnect(this);
        m_channel->socket()->disconnect(this);
        m_channel->socket()->abort();
    }
}

void BoardSession::connectToServer(const QString &host, quint16 port, int timeoutMs)
{
    // Requests of the earlier connection fail here with "Connection lost".
    if (m_channel)
        disconnectFromServer();
    // No parent here: the FrameChannel constructor makes the socket its child.
    auto *socket = new QTcpSocket;
    m_channel = new FrameChannel(socket, this);
    connect(socket, &QTcpSocket::connected, this, &BoardSession::onSocketConnected);
    connect(socket, &QTcpSocket::disconnected, this, &BoardSession::onSocketDisconnected);
    // Only errors while still Connecting, and only from the current socket, count here; the error
    // text is read before dropConnection aborts the socket.
    connect(socket, &QTcpSocket::errorOccurred, this, [this, socket](QAbstractSocket::SocketError) {
        if (m_state == State::Connecting && m_channel && m_channel->socket() == socket) {
            const QString error = socket->errorString();
            dropConnection();
            failAll(QStringLiteral("Connection failed"));
            emit connectFailed(error);
        }
    });
    // Each RowBatch or BlobResult frame is built only if admitAnswer charges it to its request's
    // budget.
    m_channel->setAdmission(
        [this](quint32 requestId, qint64 decodedBytes) { return admitAnswer(requestId, decodedBytes); });
    connect(m_channel, &FrameChannel::messageReceived, this, &BoardSession::onMessage);
    connect(m_channel, &FrameChannel::answerRefused, this, &BoardSession::onAnswerRefused);
    connect(m_channel, &FrameChannel::protocolError, this, &BoardSession::onProtocolError);
    // State and timer are set before connectToHost, so that any signal of the attempt finds
    // Connecting.
    m_state = State::Connecting;
    m_connectTimer.start(timeoutMs);
    socket->connectToHost(host, port);
}

void BoardSession::disconnectFromServer()
{
    if (!m_channel)
        return;
    // Only a connection that stood reports disconnected(); one still Connecting just fails its
    // requests.
    const bool wasConnected = m_state == State::LoggingIn || m_state == State::LoggedIn;
    dropConnection();
    failAll(QStringLiteral("Connection lost"));
    if (wasConnected)
        emit disconnected();
}

// Resets to Disconnected without emitting anything; every caller then fails the pending requests
// itself. The channel is deleted later because this may run inside one of its own signals.
void BoardSession::dropConnection()
{
    m_connectTimer.stop();
    m_state = State::Disconnected;
    m_heldBack.clear();
    if (m_channel) {
        FrameChannel *channel = std::exchange(m_channel, nullptr);
        channel->disconnect(this);
        channel->socket()->disconnect(this);
        channel->socket()->abort();
        channel->deleteLater();
    }
}

void BoardSession::onSocketConnected()
{
    // Turns off packet coalescing, so small request frames are not delayed.
    m_channel->socket()->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    m_state = State::LoggingIn;
    // Sent straight to the channel: sendFrame would hold the login back, since the state is
    // LoggingIn.
    m_channel->send(
        wire::Login{m_login.applicationName, m_login.applicationVersion, m_login.userName, m_login.password});
    emit connected();
}

void BoardSession::onSocketDisconnected()
{
    const bool wasConnected = m_state == State::LoggingIn || m_state == State::LoggedIn;
    dropConnection();
    failAll(QStringLiteral("Connection lost"));
    if (wasConnected)
        emit disconnected();
}

// One timer covers both phases: no TCP connection in time gives connectFailed, no verdict in time
// closes the connection as lost; an arriving verdict stops it.
void BoardSession::onConnectTimeout()
{
    if (m_state == State::Connecting) {
        dropConnection();
        failAll(QStringLiteral("Connection failed"));
        emit connectFailed(QStringLiteral("Connection timed out"));
    } else if (m_state == State::LoggingIn) {
        disconnectFromServer();
    }
}

// Any malformed frame ends the whole connection, and the requests fail with "Connection lost".
void BoardSession::onProtocolError(const QString &reason)
{
    Q_UNUSED(reason);
    disconnectFromServer();
}

// Before the verdict frames queue in m_heldBack in sending order; when Disconnected they are
// dropped without notice, as is a coded message sent then.
void BoardSession::sendFrame(const QByteArray &frame)
{
    if (m_state == State::LoggedIn)
        m_channel->sendEncoded(frame);
    else if (m_state == State::Connecting || m_state == State::LoggingIn)
        m_heldBack.append(frame);
}

void BoardSession::sendCodedMessage(qint32 id, const QString &text)
{
    sendFrame(wire::encodeFrame(wire::ClientCodedMessage{id, text}));
}

quint32 BoardSession::sendRequest(wire::Message request)
{
    // Ids wrap past 0: after 4294967295 the next id is 1.
    const quint32 id = m_nextRequestId++;
    if (m_nextRequestId == 0)
        m_nextRequestId = 1;
    std::visit(
        [id](auto &m) {
            if constexpr (requires { m.requestId; })
                m.requestId = id;
        },
        request);
    Pending p;
    p.reply.requestId = id;
    p.deadline = QDeadlineTimer(m_requestTimeoutMs);
    m_pending.insert(id, p);
    // The entry exists even here, so whenAnswered can still attach a handler before the deferred
    // failure runs.
    if (m_state == State::Disconnected) {
        // Answer asynchronously, like every other reply.
        QTimer::singleShot(0, this, [this, id] { finish(id, false, QStringLiteral("Not connected")); });
        return id;
    }
    // A socket that fails on this write ends the connection at once; the failures it brings wait for
    // the event loop (failAll), so that the caller can still say where the answer goes.
    m_sending = true;
    sendFrame(wire::encodeFrame(request));
    m_sending = false;
    if (!m_deadlineTimer.isActive() && !m_pending.isEmpty())
        m_deadlineTimer.start();
    return id;
}

bool BoardSession::whenAnswered(quint32 requestId, const QObject *context, ReplyHandler handler)
{
    // A second call replaces the earlier handler and context.
    Pending *p = pending(requestId);
    if (!p)
        return false;
    p->context = context;
    // Tells a context that was given and has since been destroyed from one never given: only the
    // first suppresses the handler.
    p->hasContext = context != nullptr;
    p->handler = std::move(handler);
    return true;
}

quint32 BoardSession::select(const QString &sql, const wire::ParamList &params, const QString &database)
{
    return sendRequest(wire::Select{0, database, sql, params});
}

quint32 BoardSession::execute(const QString &sql, const wire::ParamList &params, const QString &database)
{
    return sendRequest(wire::Execute{0, database, sql, params});
}

quint32 BoardSession::beginTransaction(const QString &name)
{
    return sendRequest(wire::TransactionBegin{0, {}, name});
}

quint32 BoardSession::endTransaction(bool commit)
{
    return sendRequest(wire::TransactionEnd{0, {}, commit});
}

quint32 BoardSession::fetchBlob(const QString &table, const QString &field, const QString &where)
{
    return sendRequest(wire::BlobFetch{0, {}, table, field, where});
}

quint32 BoardSession::fetchAutoIncrement(const QString &table, const QString &field)
{
    return sendRequest(wire::AutoIncrementFetch{0, {}, table, field});
}

quint32 BoardSession::fetchMetaData(quint8 kind, const QString &arg1, const QString &arg2)
{
    return sendRequest(wire::MetaData{0, kind, {}, arg1, arg2});
}

quint32 BoardSession::callProvider(const QString &provider, const wire::ParamList &params)
{
    return sendRequest(wire::Provider{0, provider, params});
}

quint32 BoardSession::fetchProviderParams(const QString &provider)
{
    return sendRequest(wire::ProviderParams{0, provider});
}

quint32 BoardSession::sendCodedParamList(qint32 id, const wire::ParamList &params)
{
    return sendRequest(wire::CodedParamList{0, id, params});
}

BoardSession::Pending *BoardSession::pending(quint32 requestId)
{
    auto it = m_pending.find(requestId);
    return it == m_pending.end() ? nullptr : &it.value();
}

void BoardSession::finish(quint32 requestId, bool ok, const QString &error)
{
    // Unknown ids are ignored, so a second closing frame or a late deferred failure does nothing.
    auto it = m_pending.find(requestId);
    if (it == m_pending.end())
        return;
    Reply reply = std::move(it->reply);
    reply.decodedBytes = it->decodedBytes;
    const ReplyHandler handler = std::move(it->handler);
    const bool delivered = handler && (!it->hasContext || it->context);
    // The entry is erased before the handler runs, so the handler can send requests or fail others
    // without meeting this one again.
    m_pending.erase(it);
    reply.ok = ok;
    reply.error = error;
    // A successful answer carries no error text even when the server sent one.
    if (ok)
        reply.error.clear();
    if (m_pending.isEmpty())
        m_deadlineTimer.stop();
    // The handler may send requests, close the session or delete this object's owner's parts.
    QPointer<BoardSession> self(this);
    if (delivered)
        handler(reply);
    // replyReady is emitted even when the handler was skipped for a vanished context.
    if (self)
        emit replyReady(reply);
}

void BoardSession::failAll(const QString &error)
{
    QList<quint32> ids = m_pending.keys();
    // Ascending ids, which is sending order until the ids wrap.
    std::sort(ids.begin(), ids.end());
    // While a request is being written, the ids are fixed now but failed from the event loop, so
    // the caller of sendRequest still gets to call whenAnswered first.
    if (m_sending) {
        QTimer::singleShot(0, this, [this, ids, error] {
            for (quint32 id : ids)
                finish(id, false, error);
        });
        return;
    }
    for (quint32 id : ids)
        finish(id, false, error);
}

void BoardSession::checkDeadlines()
{
    // Expired ids are collected first because finish erases entries and handlers may add or remove
    // others.
    QList<quint32> expired;
    for (auto it = m_pending.cbegin(); it != m_pending.cend(); ++it)
        if (it->deadline.hasExpired())
            expired.append(it.key());
    std::sort(expired.begin(), expired.end());
    for (quint32 id : expired)
        finish(id, false, QStringLiteral("Request timed out"));
}

void BoardSession::onMessage(const wire::Message &message)
{
    using namespace wire;
    if (const auto *verdict = std::get_if<LoginVerdict>(&message)) {
        // A verdict outside LoggingIn, such as a second one, is ignored.
        if (m_state != State::LoggingIn)
            return;
        m_connectTimer.stop();
        if (verdict->accepted) {
            m_state = State::LoggedIn;
            // Held frames go out in their order before loginAccepted, so requests sent from that
            // signal follow them.
            const QList<QByteArray> held = std::exchange(m_heldBack, {});
            for (const QByteArray &frame : held)
                m_channel->sendEncoded(frame);
            emit loginAccepted();
        } else {
            m_heldBack.clear();
            failAll(QStringLiteral("Login refused"));
            emit loginRefused(verdict->text);
            // The server closes the connection; disconnected() follows.
        }
        return;
    }
    if (const auto *coded = std::get_if<ServerCodedMessage>(&message)) {
        emit codedMessage(coded->id, coded->text);
        return;
    }
    if (const auto *text = std::get_if<Broadcast>(&message)) {
        emit broadcast(text->text);
        return;
    }
    if (const auto *error = std::get_if<Error>(&message)) {
        // Request id 0 marks an error that belongs to no request.
        if (error->requestId == 0)
            emit serverError(error->text);
        else
            finish(error->requestId, false, error->text);
        return;
    }

    // A select's answer builds up as ResultHeader, then RowBatch frames, then ResultEnd; a blob's
    // as BlobPiece frames, then BlobResult. Message kinds not listed below are ignored.
    const quint32 id = requestIdOf(message);
    Pending *p = pending(id);
    if (!p)
        return; // an answer to a request that already timed out
    if (const auto *header = std::get_if<ResultHeader>(&message)) {
        p->reply.result.columns = header->columns;
    } else if (const auto *batch = std::get_if<RowBatch>(&message)) {
        p->reply.result.rows.append(batch->rows);
    } else if (const auto *end = std::get_if<ResultEnd>(&message)) {
        p->reply.result.params = end->params;
        finish(id, true);
    } else if (const auto *exec = std::get_if<ExecResult>(&message)) {
        p->reply.rowsAffected = exec->rowsAffected;
        finish(id, exec->ok, exec->error);
    } else if (std::holds_alternative<Done>(message)) {
        finish(id, true);
    } else if (const auto *piece = std::get_if<BlobPiece>(&message)) {
        p->reply.blob.append(piece->data);
    } else if (const auto *blob = std::get_if<BlobResult>(&message)) {
        p->reply.found = blob->found;
        // The last piece travels in the BlobResult itself and is appended after all BlobPiece
        // data.
        p->reply.blob.append(blob->data);
        finish(id, true);
    } else if (const auto *autoInc = std::get_if<AutoIncrementResult>(&message)) {
        p->reply.found = autoInc->found;
        p->reply.autoIncrement = autoInc->value;
        finish(id, true);
    }
}

bool BoardSession::admitAnswer(quint32 requestId, qint64 decodedBytes)
{
    Pending *p = pending(requestId);
    // An answer nobody waits for any more (timed out, refused) is passed over unbuilt.
    if (!p || decodedBytes > kMaxDecodedAnswerBytes - p->decodedBytes)
        return false;
    p->decodedBytes += decodedBytes;
    return true;
}

void BoardSession::onAnswerRefused(const wire::RefusedAnswer &refused)
{
    Pending *p = pending(refused.requestId);
    if (!p)
        return;
    // Rows and blob gathered so far are discarded; decodedBytes stays, so the reply tells what had
    // been taken. Later frames of this request find no entry and are refused unbuilt.
    p->reply.result = {};
    p->reply.blob.clear();
    finish(
        refused.requestId, false,
        QStringLiteral("Result too large: more than %1 MiB once decoded").arg(kMaxDecodedAnswerBytes >> 20));
}

} // namespace qlkb::net
