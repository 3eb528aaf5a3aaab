#include "client_listener.h"

#include <QTcpSocket>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

namespace qlkb::server {

namespace {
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
} // namespace

ClientListener::ClientListener(QObject *parent) : QObject(parent)
{
    m_resume.setSingleShot(true);
    m_resume.setInterval(kPauseAfterFailureMs);
    connect(&m_resume, &QTimer::timeout, this, [this] {
        if (m_readable)
            m_readable->setEnabled(true);
    });
    m_reserveFd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
}

ClientListener::~ClientListener()
{
    for (int fd : m_accepted)
        ::close(fd);
    if (m_reserveFd >= 0)
        ::close(m_reserveFd);
}

bool ClientListener::listen(const QHostAddress &address, quint16 port)
{
    if (!m_server.listen(address, port))
        return false;
    m_server.pauseAccepting(); // the notifier below accepts
    m_readable = std::make_unique<QSocketNotifier>(m_server.socketDescriptor(), QSocketNotifier::Read);
    connect(m_readable.get(), &QSocketNotifier::activated, this, &ClientListener::acceptWaiting);
    return true;
}

void ClientListener::acceptWaiting()
{
    const int listenFd = int(m_server.socketDescriptor());
    bool accepted = false;
    // A bounded round: other connections' events are served between rounds.
    for (int round = 0; round < 256; ++round) {
        const int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd >= 0) {
            m_accepted.push_back(fd);
            accepted = true;
            m_failing = false;
            continue;
        }
        if (errno == EINTR || errno == ECONNABORTED)
            continue;
        if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
            const QString reason = QString::fromLocal8Bit(std::strerror(errno));
            m_readable->setEnabled(false);
            const int refused = refuseWaiting();
            if (!m_failing)
                emit acceptFailed(reason, refused);
            m_failing = true;
            m_resume.start();
        }
        break; // EAGAIN: none waits any more
    }
    if (accepted)
        emit connectionsWaiting();
}

int ClientListener::refuseWaiting()
{
    const int listenFd = int(m_server.socketDescriptor());
    if (m_reserveFd < 0)
        return 0;
    ::close(m_reserveFd);
    int refused = 0;
    for (; refused < 1024; ++refused) { // the backlog, bounded
        const int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0)
            break;
        ::close(fd);
    }
    m_reserveFd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    return refused;
}

QTcpSocket *ClientListener::nextConnection()
{
    while (!m_accepted.empty()) {
        const int fd = m_accepted.front();
        m_accepted.pop_front();
        auto *socket = new QTcpSocket;
        if (!socket->setSocketDescriptor(fd)) {
            ::close(fd);
            delete socket;
            continue;
        }
        // Answers are small and latency matters more than packet count.
        socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        watchForVanishedPeer(*socket);
        return socket;
    }
    return nullptr;
}

} // namespace qlkb::server
