#include "client_listener.h"

#include <asio/ip/v6_only.hpp>
#include <asio/post.hpp>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

namespace qlkb::server {

namespace {
// Connections accepted per turn of the loop: other connections' events are served between rounds.
constexpr int kAcceptRound = 256;

// Answers are small and latency matters more than packet count. A board whose network goes away without
// closing its connection (a cable pulled, a PC switched off) would stay a client forever: the kernel
// probes a connection that is silent for a minute and closes it when its peer does not answer for another
// minute. A live board's system answers the probes itself.
void setUpBoardSocket(int fd)
{
    const int on = 1, idleSeconds = 60, intervalSeconds = 10, probes = 6;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    ::setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
    ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &idleSeconds, sizeof idleSeconds);
    ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &intervalSeconds, sizeof intervalSeconds);
    ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &probes, sizeof probes);
}

QString peerAddressText(const asio::ip::address &address)
{
    if (address.is_v6() && address.to_v6().is_v4_mapped())
        return QString::fromStdString(
            asio::ip::make_address_v4(asio::ip::v4_mapped, address.to_v6()).to_string());
    return QString::fromStdString(address.to_string());
}
} // namespace

ClientListener::ClientListener(asio::io_context &context, Accepted accepted, Failed failed)
    : m_context(context), m_acceptor(context), m_resume(context), m_accepted(std::move(accepted)),
      m_failed(std::move(failed)), m_alive(std::make_shared<bool>(true))
{
    m_reserveFd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
}

ClientListener::~ClientListener()
{
    *m_alive = false;
    std::error_code ignored;
    m_acceptor.close(ignored);
    m_resume.cancel();
    if (m_reserveFd >= 0)
        ::close(m_reserveFd);
}

bool ClientListener::listen(const QHostAddress &address, quint16 port)
{
    // Any address: both IPv6 and IPv4 where the system has IPv6, IPv4 alone otherwise.
    std::vector<asio::ip::tcp::endpoint> candidates;
    bool dualStack = false;
    if (address == QHostAddress::Any) {
        candidates = {{asio::ip::address_v6::any(), port}, {asio::ip::address_v4::any(), port}};
        dualStack = true;
    } else if (address == QHostAddress::AnyIPv4) {
        candidates = {{asio::ip::address_v4::any(), port}};
    } else if (address == QHostAddress::AnyIPv6) {
        candidates = {{asio::ip::address_v6::any(), port}};
    } else {
        std::error_code error;
        const asio::ip::address parsed = asio::ip::make_address(address.toString().toStdString(), error);
        if (error) {
            m_error = QString::fromStdString(error.message());
            return false;
        }
        candidates = {{parsed, port}};
    }
    for (const asio::ip::tcp::endpoint &endpoint : candidates) {
        std::error_code error;
        m_acceptor.close(error);
        m_acceptor.open(endpoint.protocol(), error);
        if (!error && endpoint.address().is_v6())
            m_acceptor.set_option(asio::ip::v6_only(!dualStack), error);
        if (!error)
            m_acceptor.set_option(asio::socket_base::reuse_address(true), error);
        if (!error)
            m_acceptor.bind(endpoint, error);
        if (!error)
            m_acceptor.listen(asio::socket_base::max_listen_connections, error);
        if (!error)
            m_acceptor.non_blocking(true, error);
        if (!error) {
            m_error.clear();
            waitForConnections();
            return true;
        }
        m_error = QString::fromStdString(error.message());
        // The IPv4 fallback of a dual-stack listen is only for a system without IPv6.
        if (error != asio::error::address_family_not_supported)
            break;
    }
    std::error_code ignored;
    m_acceptor.close(ignored);
    return false;
}

quint16 ClientListener::port() const
{
    std::error_code error;
    const asio::ip::tcp::endpoint local = m_acceptor.local_endpoint(error);
    return error ? 0 : local.port();
}

void ClientListener::waitForConnections()
{
    m_acceptor.async_wait(asio::ip::tcp::acceptor::wait_read,
                          [this, alive = m_alive](const std::error_code &error) {
                              if (!error && *alive)
                                  acceptWaiting();
                          });
}

void ClientListener::acceptWaiting()
{
    const int listenFd = m_acceptor.native_handle();
    const asio::ip::tcp protocol = m_acceptor.local_endpoint().protocol();
    for (int round = 0; round < kAcceptRound; ++round) {
        const int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd >= 0) {
            m_failing = false;
            setUpBoardSocket(fd);
            asio::ip::tcp::socket socket(m_context);
            std::error_code error;
            socket.assign(protocol, fd, error);
            if (error) {
                ::close(fd);
                continue;
            }
            const asio::ip::tcp::endpoint peer = socket.remote_endpoint(error);
            if (error)
                continue; // gone already
            m_accepted(std::move(socket), peerAddressText(peer.address()), peer.port());
            if (!*m_alive)
                return;
            continue;
        }
        if (errno == EINTR || errno == ECONNABORTED)
            continue;
        if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
            const QString reason = QString::fromLocal8Bit(std::strerror(errno));
            const int refused = refuseWaiting();
            if (!m_failing)
                m_failed(reason, refused);
            m_failing = true;
            m_resume.expires_after(std::chrono::milliseconds(kPauseAfterFailureMs));
            m_resume.async_wait([this, alive = m_alive](const std::error_code &error) {
                if (!error && *alive)
                    acceptWaiting();
            });
            return;
        }
        // EAGAIN: none waits any more; the next connection makes the socket readable again.
        waitForConnections();
        return;
    }
    // More may wait: taken in a later turn, after the other connections' events.
    asio::post(m_context, [this, alive = m_alive] {
        if (*alive)
            acceptWaiting();
    });
}

int ClientListener::refuseWaiting()
{
    const int listenFd = m_acceptor.native_handle();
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

} // namespace qlkb::server
