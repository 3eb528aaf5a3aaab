#pragma once
#include <QHostAddress>
#include <QObject>
#include <QSocketNotifier>
#include <QTcpServer>
#include <QTimer>

#include <deque>
#include <memory>

class QTcpSocket;

namespace qlkb::server {

// Listens for board connections and hands each accepted socket out set up for the board session:
// answers go out without delay, and the kernel probes a silent peer so that one whose network vanished
// without closing is found.
//
// Accepting is done here, not by QTcpServer (which only binds the socket): when the process has no file
// descriptor left, QTcpServer would retry accept() for as long as the listening socket stays readable,
// at full speed. Here the connections waiting then are refused (each is accepted on a descriptor kept in
// reserve for this and closed at once, so its peer sees a closed connection instead of hanging) and
// accepting pauses for kPauseAfterFailureMs before it is tried again.
class ClientListener : public QObject
{
    Q_OBJECT
public:
    static constexpr int kPauseAfterFailureMs = 500;

    explicit ClientListener(QObject *parent = nullptr);
    ~ClientListener() override;

    // False with errorString() when the address and port cannot be listened on.
    bool listen(const QHostAddress &address, quint16 port);
    QString errorString() const { return m_server.errorString(); }
    // The port listened on (the chosen one when 0 was asked for).
    quint16 port() const { return m_server.serverPort(); }
    // The next accepted connection, or null when none waits. The caller owns it.
    QTcpSocket *nextConnection();

signals:
    // Connections wait to be taken with nextConnection().
    void connectionsWaiting();
    // Accepting failed for want of descriptors or memory (for the first time since a connection was
    // last accepted): the reason, and how many waiting connections were refused.
    void acceptFailed(const QString &reason, int refused);

private:
    void acceptWaiting();
    // Accepts and closes the connections waiting, on the reserve descriptor; how many.
    int refuseWaiting();

    QTcpServer m_server;
    std::unique_ptr<QSocketNotifier> m_readable;
    QTimer m_resume;
    std::deque<int> m_accepted; // descriptors not yet taken by nextConnection()
    int m_reserveFd = -1;
    bool m_failing = false;
};

} // namespace qlkb::server
