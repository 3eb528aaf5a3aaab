/*
 * Serves length-prefixed JSON requests over TCP. listen() creates the listening socket and an
 * eventfd, and start() runs acceptLoop on its own thread. acceptLoop hands each accepted socket to
 * a detached thread running serve, which opens a session and repeats: read a header and body,
 * decode the request, pass the throttle, run the call and send the framed reply through answer.
 * m_mutex guards the connection map, the live count and the stopping flag, which are shared by the
 * accept thread, the connection threads, closeConnection and stop. m_pendingFrameBytes is an
 * atomic byte budget that every connection draws on through FrameBudget.
 */
#include "tcp_transport.h"

#include "appserver_core/frame_codec.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace qlkb::appserver {

namespace {

// Wraps the result text as it stands in {"result":...} without parsing it. The 11 reserved bytes
// are the ten of the opening part plus the closing brace, so a result "[1]" gives {"result":[1]},
// 14 bytes in one allocation.
QByteArray resultJson(const std::string &result)
{
    QByteArray json;
    json.reserve(static_cast<qsizetype>(result.size()) + 11);
    return json.append("{\"result\":")
        .append(result.data(), static_cast<qsizetype>(result.size()))
        .append('}');
}

// Builds the object through QJsonDocument so quotes, backslashes and control characters in the
// message come out escaped; compact output has no line breaks.
QByteArray errorJson(const QString &message)
{
    return QJsonDocument(QJsonObject{{QStringLiteral("error"), message}}).toJson(QJsonDocument::Compact);
}

// Reads exactly `size` bytes; false at the end of the stream or on an error (a shutdown included).
bool readExactly(int fd, char *data, std::size_t size)
{
    // Each partial recv moves the pointer on and shrinks what is left: with size 4 and 3 bytes
    // received, the next recv asks for 1.
    while (size > 0) {
        const ssize_t n = ::recv(fd, data, size, 0);
        if (n > 0) {
            data += n;
            size -= static_cast<std::size_t>(n);
        } else if (n < 0 && errno == EINTR) {
            // A signal that interrupts recv is not a failure; the same read is retried.
            continue;
        } else {
            // recv returning 0 (peer closed) or any other error ends the read.
            return false;
        }
    }
    return true;
}

// A frame's share of the budget of bytes being received, held while the frame is read and decoded.
class FrameBudget
{
public:
    // fetch_add returns the total before this frame, so the grant tests old total plus this frame
    // against the cap. With 200 MiB pending, a 60 MiB frame makes 260 MiB, over the 256 MiB cap,
    // and is refused. The bytes are added even when refused.
    FrameBudget(std::atomic<std::size_t> &pending, std::size_t bytes) : m_pending(pending), m_bytes(bytes)
    {
        m_granted = m_pending.fetch_add(m_bytes) + m_bytes <= TcpTransport::kMaxPendingFrameBytes;
    }
    // Subtracts the same amount whether or not it was granted, so a refused frame leaves the total
    // where it was once it goes out of scope.
    ~FrameBudget() { m_pending -= m_bytes; }
    FrameBudget(const FrameBudget &) = delete;
    FrameBudget &operator=(const FrameBudget &) = delete;
    bool granted() const { return m_granted; }

private:
    std::atomic<std::size_t> &m_pending;
    std::size_t m_bytes;
    bool m_granted = false;
};

// The setsockopt result is ignored; an option that fails keeps the system default.
void setOption(int fd, int level, int name, int value)
{
    ::setsockopt(fd, level, name, &value, sizeof value);
}

} // namespace

TcpTransport::TcpTransport(SessionManager &sessions, RequestThrottle &throttle, const ObserverHub &observers)
    : m_sessions(sessions), m_throttle(throttle), m_observers(observers)
{
}

// stop() runs first so the accept thread has stopped polling both descriptors before they are
// closed.
TcpTransport::~TcpTransport()
{
    stop();
    // Descriptors stay at -1 when listen() never ran or failed, and are then not closed.
    if (m_listenFd >= 0)
        ::close(m_listenFd);
    if (m_wakeFd >= 0)
        ::close(m_wakeFd);
}

// On success port() reports the bound port. On failure *error holds the reason and the listening
// socket is closed again.
bool TcpTransport::listen(std::uint16_t port, std::string *error)
{
    m_listenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    m_wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (m_listenFd < 0 || m_wakeFd < 0) {
        *error = std::string("cannot make a socket: ") + std::strerror(errno);
        return false;
    }
    // SO_REUSEADDR lets a restarted server bind a port whose old connections are still in
    // TIME_WAIT.
    setOption(m_listenFd, SOL_SOCKET, SO_REUSEADDR, 1);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    address.sin_port = htons(port);
    // Port 0 lets the kernel pick a free port; the backlog holds up to 128 connections not yet
    // accepted.
    if (::bind(m_listenFd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
        ::listen(m_listenFd, 128) != 0) {
        *error = "cannot listen on TCP port " + std::to_string(port) + ": " + std::strerror(errno);
        ::close(m_listenFd);
        m_listenFd = -1;
        return false;
    }
    // getsockname reads back the port actually bound, which differs from the argument when that
    // was 0.
    socklen_t length = sizeof address;
    ::getsockname(m_listenFd, reinterpret_cast<sockaddr *>(&address), &length);
    m_port = ntohs(address.sin_port);
    return true;
}

// Must follow a successful listen(): the loop polls m_listenFd and m_wakeFd.
void TcpTransport::start()
{
    m_acceptThread = std::thread([this] { acceptLoop(); });
}

void TcpTransport::acceptLoop()
{
    for (;;) {
        // Both descriptors are polled with no time-out, so the thread sleeps until a client
        // connects or stop() writes to the eventfd.
        pollfd fds[2] = {{m_listenFd, POLLIN, 0}, {m_wakeFd, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        // Any event on the eventfd ends the loop, even when a connection is waiting to be accepted
        // at the same moment.
        if (fds[1].revents != 0)
            return;
        sockaddr_in peer{};
        socklen_t length = sizeof peer;
        const int fd = ::accept4(m_listenFd, reinterpret_cast<sockaddr *>(&peer), &length, SOCK_CLOEXEC);
        if (fd < 0) {
            // Waiting on the eventfd alone keeps the loop from spinning while descriptors are
            // short and still lets stop() end it. Other accept errors just retry.
            if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM)
                ::poll(fds + 1, 1, 100); // out of descriptors: let connections end before trying again
            continue;
        }
        std::uint64_t id = 0;
        {
            std::lock_guard lock(m_mutex);
            // Past kMaxConnections (256 live threads) or once stopping, the socket is closed at
            // once, with no reply.
            if (m_stopping || m_live >= kMaxConnections) {
                ::close(fd);
                continue;
            }
            // Ids count up from 1 and are not reused within this object.
            id = m_nextId++;
            // Registered before its thread starts, so closeConnection and stop can reach the
            // socket from the start.
            m_connections.emplace(id, fd);
            ++m_live;
        }
        // A peer whose network vanished is found by keep-alive probes within about two minutes.
        setOption(fd, SOL_SOCKET, SO_KEEPALIVE, 1);
        // Sixty idle seconds, then six unanswered probes ten seconds apart: 60 + 6 × 10 = 120
        // seconds.
        setOption(fd, IPPROTO_TCP, TCP_KEEPIDLE, 60);
        setOption(fd, IPPROTO_TCP, TCP_KEEPINTVL, 10);
        setOption(fd, IPPROTO_TCP, TCP_KEEPCNT, 6);
        setOption(fd, IPPROTO_TCP, TCP_NODELAY, 1);
        // A send blocks at most kSendTimeoutSeconds (30). A client that stops reading makes
        // answer() fail instead of holding its thread forever.
        timeval sendTimeout{kSendTimeoutSeconds, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &sendTimeout, sizeof sendTimeout);
        // The buffer fits any dotted IPv4 address; inet_ntop fills it from the peer address.
        char text[INET_ADDRSTRLEN] = {};
        ::inet_ntop(AF_INET, &peer.sin_addr, text, sizeof text);
        // The thread is detached; stop() tracks its end through m_live and m_allEnded instead of
        // joining it.
        std::thread(&TcpTransport::serve, this, fd, id, std::string(text),
                    std::to_string(ntohs(peer.sin_port)))
            .detach();
    }
}

bool TcpTransport::readBody(int fd, std::uint32_t length, QByteArray &body)
{
    // The buffer grows one 256 KiB chunk at a time, and only after the previous chunk has fully
    // arrived. A 600 KiB body is read as 256, 256 and 88 KiB.
    constexpr std::uint32_t kChunk = 256 * 1024;
    body.clear();
    while (static_cast<std::uint32_t>(body.size()) < length) {
        const std::uint32_t piece = std::min(kChunk, length - static_cast<std::uint32_t>(body.size()));
        const qsizetype at = body.size();
        // At most one chunk beyond the bytes already received is allocated.
        body.resize(at + piece);
        if (!readExactly(fd, body.data() + at, piece))
            return false;
    }
    return true;
}

bool TcpTransport::answer(int fd, const QByteArray &json)
{
    // encodeFrame adds the framing; the JSON is sent as one frame.
    const QByteArray frame = encodeFrame(json);
    const char *data = frame.constData();
    std::size_t left = static_cast<std::size_t>(frame.size());
    while (left > 0) {
        // MSG_NOSIGNAL turns a write to a closed peer into an error return instead of a SIGPIPE
        // that would end the process.
        const ssize_t n = ::send(fd, data, left, MSG_NOSIGNAL);
        if (n > 0) {
            data += n;
            left -= static_cast<std::size_t>(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            return false; // closed, shut down, or not read within the send time-out
        }
    }
    return true;
}

void TcpTransport::serve(int fd, std::uint64_t id, std::string address, std::string port)
{
    const std::shared_ptr<Session> session = m_sessions.open(Transport::Tcp, kMaxConnections);
    // A null session means the loop never runs: the connection is reported opened with an empty
    // session id, then closed.
    const QString sessionId = session ? QString::fromStdString(session->id()) : QString();
    qlkb::appserver::TcpConnectionInfo info;
    info.connectionId = id;
    info.clientAddress = QString::fromStdString(address);
    info.clientPort = QString::fromStdString(port);
    info.sessionId = sessionId;
    // Observers hear of the connection before any request is read.
    m_observers.report([&info](qlkb::appserver::ConnectionObserver &o) { o.connectionOpened(info); });

    while (session) {
        unsigned char header[4];
        if (!readExactly(fd, reinterpret_cast<char *>(header), sizeof header))
            break;
        // frameLength yields nothing for a length outside 1 to kMaxFrameLength.
        const auto length = frameLength(header);
        if (!length) {
            answer(fd, errorJson(
                           QStringLiteral("frame length out of range (1 to %1 bytes)").arg(kMaxFrameLength)));
            // After a bad header the rest of the stream cannot be split into frames, so the
            // connection closes.
            break;
        }
        // The budget covers reading and decoding only. Frames up to kUncountedFrameBytes (64 KiB)
        // take a zero share, and a 100 KiB frame counts all 102400 bytes. The body buffer dies
        // with the scope, before the call runs.
        MobileRequest request;
        {
            // Large frames draw on a budget shared by all connections, so that many clients announcing
            // big frames cannot take the server's memory between them.
            const FrameBudget budget(m_pendingFrameBytes, *length > kUncountedFrameBytes ? *length : 0);
            // A refusal closes the connection, since the unread body would otherwise be read as
            // the next header.
            if (!budget.granted()) {
                answer(fd, errorJson(QStringLiteral("the server is busy receiving other large requests")));
                break;
            }
            QByteArray body;
            if (!readBody(fd, *length, body))
                break;
            try {
                request = parseTcpRequest(decodeFrameBody(body));
            } catch (const FrameError &e) {
                answer(fd, errorJson(QString::fromUtf8(e.what())));
                break; // the stream may have lost its framing
            } catch (const RequestError &e) {
                // The whole frame was consumed, so the stream is still aligned: the error is
                // answered and the next frame read, unless the reply cannot be sent.
                if (!answer(fd, errorJson(QString::fromUtf8(e.what()))))
                    break;
                // A request that failed to parse never reaches the throttle.
                continue;
            }
        }
        // Each call is authorized against this session's id before it runs.
        if (!m_throttle.authorize(session->id())) {
            answer(fd, errorJson(QStringLiteral("Authorization failed: %1.%2 was refused")
                                     .arg(QLatin1String(kServerClassName), request.call)));
            break; // the refused session's connection closes
        }
        QByteArray reply;
        try {
            // An unknown call becomes the same kind of error reply as a failing call, without
            // reaching the session.
            if (!ServerMethods::hasCall(request.call))
                throw UnknownCallError("Unknown call: " + request.call.toStdString());
            reply = resultJson(session->call(request));
            // A result too big for one frame is replaced by an error so the reply still fits a
            // frame; the connection stays open.
            if (static_cast<std::size_t>(reply.size()) > kMaxFrameJsonBytes)
                reply =
                    errorJson(QStringLiteral("Result too large: the answer passes %1 bytes, the most a frame "
                                             "carries; ask for fewer rows")
                                  .arg(kMaxFrameJsonBytes));
        } catch (const std::exception &e) {
            // Any standard exception from the call becomes an error reply and the loop goes on.
            reply = errorJson(QString::fromUtf8(e.what()));
        }
        if (!answer(fd, reply))
            break;
    }

    {
        // Removed from the map before the close. closeConnection and stop then never shut down a
        // descriptor number that a later accept has reused.
        std::lock_guard lock(m_mutex);
        m_connections.erase(id);
    }
    ::shutdown(fd, SHUT_RDWR);
    ::close(fd);
    // Reported closed only after the socket is gone, and before the session closes.
    m_observers.report([id](qlkb::appserver::ConnectionObserver &o) { o.connectionClosed(id); });
    if (session)
        m_sessions.close(session->id());
    // m_live drops last, under the lock, so stop() cannot return while this thread still reports
    // or closes its session.
    std::lock_guard lock(m_mutex);
    --m_live;
    m_allEnded.notify_all();
}

// Shuts the socket down but does not close it: the serving thread's blocked recv then fails, and
// that thread closes the descriptor and cleans up.
void TcpTransport::closeConnection(std::uint64_t id)
{
    std::lock_guard lock(m_mutex);
    const auto it = m_connections.find(id);
    if (it != m_connections.end())
        ::shutdown(it->second, SHUT_RDWR);
}

void TcpTransport::stop()
{
    // joinable only between start() and the first stop(), so a second stop skips the wake-up and
    // finds m_live already 0.
    if (m_acceptThread.joinable()) {
        const std::uint64_t one = 1;
        // Adding 1 to the eventfd makes it readable and wakes the accept poll.
        [[maybe_unused]] const auto written = ::write(m_wakeFd, &one, sizeof one);
        m_acceptThread.join();
    }
    std::unique_lock lock(m_mutex);
    m_stopping = true;
    // Detach the map: the connections' threads end on their own and find nothing to remove.
    for (const auto &entry : m_connections)
        ::shutdown(entry.second, SHUT_RDWR);
    // serve() then finds nothing to erase for these ids.
    m_connections.clear();
    // Waits until every detached connection thread has decremented m_live and notified.
    m_allEnded.wait(lock, [this] { return m_live == 0; });
}

} // namespace qlkb::appserver
