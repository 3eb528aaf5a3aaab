#pragma once
#include <asio/ip/tcp.hpp>
#include <asio/steady_timer.hpp>

#include <QHostAddress>
#include <QString>

#include <functional>
#include <memory>

namespace qlkb::server {

// Listens for board connections on the network thread's event loop and hands each accepted socket out
// set up for the board session: answers go out without delay, and the kernel probes a silent peer so
// that one whose network vanished without closing is found.
//
// When the process has no file descriptor left, the connections waiting then are refused (each is
// accepted on a descriptor kept in reserve for this and closed at once, so its peer sees a closed
// connection instead of hanging) and accepting pauses for kPauseAfterFailureMs before it is tried again.
// Network thread only.
class ClientListener
{
public:
    static constexpr int kPauseAfterFailureMs = 500;

    // A connection accepted, with its peer's address (IPv4 in its plain form) and port.
    using Accepted = std::function<void(asio::ip::tcp::socket socket, const QString &address, quint16 port)>;
    // Accepting failed for want of descriptors or memory (for the first time since a connection was
    // last accepted): the reason, and how many waiting connections were refused.
    using Failed = std::function<void(const QString &reason, int refused)>;

    ClientListener(asio::io_context &context, Accepted accepted, Failed failed);
    ~ClientListener();
    ClientListener(const ClientListener &) = delete;
    ClientListener &operator=(const ClientListener &) = delete;

    // False with errorString() when the address and port cannot be listened on.
    bool listen(const QHostAddress &address, quint16 port);
    QString errorString() const { return m_error; }
    // The port listened on (the chosen one when 0 was asked for).
    quint16 port() const;

private:
    void waitForConnections();
    void acceptWaiting();
    // Accepts and closes the connections waiting, on the reserve descriptor; how many.
    int refuseWaiting();

    asio::io_context &m_context;
    asio::ip::tcp::acceptor m_acceptor;
    asio::steady_timer m_resume;
    Accepted m_accepted;
    Failed m_failed;
    QString m_error;
    int m_reserveFd = -1;
    bool m_failing = false;
    std::shared_ptr<bool> m_alive; // false once destroyed: a wait that completes after it does nothing
};

} // namespace qlkb::server
