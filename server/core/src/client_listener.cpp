#include "client_listener.h"

#include <QTcpSocket>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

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
    m_server.setMaxPendingConnections(1024);
    connect(&m_server, &QTcpServer::newConnection, this, &ClientListener::connectionsWaiting);
}

bool ClientListener::listen(const QHostAddress &address, quint16 port)
{
    return m_server.listen(address, port);
}

QTcpSocket *ClientListener::nextConnection()
{
    QTcpSocket *socket = m_server.nextPendingConnection();
    if (!socket)
        return nullptr;
    // Answers are small and latency matters more than packet count.
    socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    watchForVanishedPeer(*socket);
    return socket;
}

} // namespace qlkb::server
