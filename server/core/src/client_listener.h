#pragma once
#include <QHostAddress>
#include <QObject>
#include <QTcpServer>

class QTcpSocket;

namespace qlkb::server {

// Listens for board connections and hands each accepted socket out set up for the board session:
// answers go out without delay, and the kernel probes a silent peer so that one whose network vanished
// without closing is found.
class ClientListener : public QObject
{
    Q_OBJECT
public:
    explicit ClientListener(QObject *parent = nullptr);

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

private:
    QTcpServer m_server;
};

} // namespace qlkb::server
