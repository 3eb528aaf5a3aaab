#pragma once
#include "net/frame_channel.h"
#include "net/result_set.h"
#include "wire/passwords.h"
#include "wire/vocabulary.h"

#include <QDeadlineTimer>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <functional>

namespace qlkb::net {

// The largest answer the session takes, counted as the memory its decoded rows or blob take (see
// wire::FrameDecoder::Admission), not as its bytes on the wire: a null is one byte on the wire and a whole
// value in memory. A frame that would take an answer past it is not decoded; the request fails with
// "Result too large" and the connection goes on.
inline constexpr qint64 kMaxDecodedAnswerBytes = 256ll * 1024 * 1024;

// What a client sends with its login. The defaults are the board client's values.
struct LoginData
{
    QString applicationName = QString::fromLatin1(wire::kBoardApplication);
    QString applicationVersion = QString::fromLatin1(wire::kBoardVersion);
    QString userName = QString::fromLatin1(wire::kBoardUser);
    QString password = QString::fromLatin1(wire::kBoardPassword);
};

// What gets the answer of one request.
using ReplyHandler = std::function<void(const Reply &reply)>;

// The client side of one board session with the data server (docs/PROTOCOL.md). A QObject of the
// thread that creates it; all signals are emitted and all answers handed over on that thread. Nothing
// waits: the socket's readiness delivers the answers through the event loop. Connecting and the login
// verdict share the connect time limit, every request has the request time limit.
//
// Requests may be sent as soon as connectToServer() was called: they are held back until the login is
// accepted and fail with "Login refused" or "Connection lost" when it is not. Every request is answered
// exactly once, always from the event loop, never inside the call that sent it.
class BoardSession : public QObject
{
    Q_OBJECT
public:
    enum class State { Disconnected, Connecting, LoggingIn, LoggedIn };
    Q_ENUM(State)

    explicit BoardSession(QObject *parent = nullptr);
    ~BoardSession() override;

    void setLoginData(const LoginData &login) { m_login = login; }
    // Time limit of each request, in milliseconds (default 30 000).
    void setRequestTimeout(int ms) { m_requestTimeoutMs = ms; }

    // Starts connecting; ends an existing connection first. connected() follows when the TCP
    // connection stands (the login is then sent at once), connectFailed() when it cannot be made
    // within timeoutMs. A verdict that does not arrive within timeoutMs closes the connection.
    void connectToServer(const QString &host, quint16 port, int timeoutMs = 5000);
    // Closes the connection; pending requests fail with "Connection lost".
    void disconnectFromServer();

    State state() const { return m_state; }
    bool isLoggedIn() const { return m_state == State::LoggedIn; }

    // Coded message (id, text) to the server, e.g. wire::coded_message::kMarqueeText with a new marquee text.
    void sendCodedMessage(qint32 id, const QString &text);

    // Requests. Each returns its request id; the answer goes to the handler given with whenAnswered(),
    // and every answer is also told by replyReady.
    quint32 select(const QString &sql, const wire::ParamList &params = {}, const QString &database = {});
    quint32 execute(const QString &sql, const wire::ParamList &params = {}, const QString &database = {});
    quint32 beginTransaction(const QString &name = {});
    quint32 endTransaction(bool commit);
    // The value of `field` in the first row `where` selects from `table`, whole: also a value too large
    // for one frame (it comes in pieces), such as one a select left out of its row (wire::Value::LeftOut).
    quint32 fetchBlob(const QString &table, const QString &field, const QString &where);
    quint32 fetchAutoIncrement(const QString &table = {}, const QString &field = {});
    quint32 fetchMetaData(quint8 kind, const QString &arg1 = {}, const QString &arg2 = {});
    quint32 callProvider(const QString &provider, const wire::ParamList &params = {});
    // The description of a provider dataset's parameters, in the reply's result params.
    quint32 fetchProviderParams(const QString &provider);
    // A parameter list for the server; its answer list is in the reply's result params.
    quint32 sendCodedParamList(qint32 id, const wire::ParamList &params = {});

    // Hands the answer to `requestId` to `handler` once it is there, unless `context` is gone by then.
    // Call it right after sending the request, before control returns to the event loop. False (and
    // nothing kept) when the request is not waiting: answered already, or unknown.
    bool whenAnswered(quint32 requestId, const QObject *context, ReplyHandler handler);

signals:
    void connected();
    void connectFailed(const QString &error);
    void loginAccepted();
    void loginRefused(const QString &text);
    // The connection ended (after connected()): closed by either side, lost or refused.
    void disconnected();
    void codedMessage(qint32 id, const QString &text);
    void broadcast(const QString &text);
    // An error the server sent that belongs to no request (e.g. a failed marquee store).
    void serverError(const QString &text);
    // Every answer, after its handler: for those who watch the session as a whole (the board's
    // connection counts requests that timed out).
    void replyReady(const qlkb::net::Reply &reply);

private:
    struct Pending
    {
        Reply reply;
        QDeadlineTimer deadline;
        qint64 decodedBytes = 0; // memory of the answer's frames admitted so far
        QPointer<const QObject> context;
        bool hasContext = false;
        ReplyHandler handler;
    };

    quint32 sendRequest(wire::Message request);
    void sendFrame(const QByteArray &frame);
    void onSocketConnected();
    void onSocketDisconnected();
    void onMessage(const wire::Message &message);
    // Whether an answer frame of `requestId` that takes decodedBytes once decoded is built; charges it.
    bool admitAnswer(quint32 requestId, qint64 decodedBytes);
    void onAnswerRefused(const wire::RefusedAnswer &refused);
    void onProtocolError(const QString &reason);
    void onConnectTimeout();
    void checkDeadlines();
    void finish(quint32 requestId, bool ok, const QString &error = {});
    void failAll(const QString &error);
    void dropConnection();
    Pending *pending(quint32 requestId);

    LoginData m_login;
    State m_state = State::Disconnected;
    FrameChannel *m_channel = nullptr;
    QTimer m_connectTimer;
    QTimer m_deadlineTimer;
    int m_requestTimeoutMs = 30000;
    quint32 m_nextRequestId = 1;
    bool m_sending = false;       // a request is being handed to the socket
    QList<QByteArray> m_heldBack; // frames sent before the verdict
    QHash<quint32, Pending> m_pending;
};

} // namespace qlkb::net

Q_DECLARE_METATYPE(qlkb::net::Reply)
