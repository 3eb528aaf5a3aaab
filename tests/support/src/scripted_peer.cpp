/*
 * Implements the two scripted peers. The server listens on a kernel-chosen loopback port and wraps
 * each accepted socket in a FrameChannel it parents. It records each message before running the
 * script, so a script that reads received() already sees the current message. The client encodes
 * frames itself and decodes replies through one FrameDecoder. Its next() and waitClosed()
 * alternate between draining the socket into the decoder and brief event-loop runs, so a server on
 * the same thread keeps working while the client waits.
 */
#include "test_support/scripted_peer.h"

#include "wire/passwords.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>

namespace qlkb::test {

ScriptedServer::ScriptedServer(QObject *parent) : QObject(parent)
{
    m_server.listen(QHostAddress::LocalHost, 0);
    connect(&m_server, &QTcpServer::newConnection, this, &ScriptedServer::accept);
}

void ScriptedServer::send(const wire::Message &message)
{
    m_channel->send(message);
}

void ScriptedServer::accept()
{
    // Each new connection replaces m_channel; earlier channels stay children of the server, and
    // their handlers still record what they receive.
    m_channel = new net::FrameChannel(m_server.nextPendingConnection(), this);
    if (m_greeting)
        m_channel->send(*m_greeting);
    connect(m_channel, &net::FrameChannel::messageReceived, this, [this](const wire::Message &message) {
        m_received.push_back(message);
        if (m_script)
            m_script(message);
    });
}

bool ScriptedClient::connectTo(quint16 port, int timeoutMs)
{
    m_socket.connectToHost(QStringLiteral("127.0.0.1"), port);
    return m_socket.waitForConnected(timeoutMs);
}

void ScriptedClient::logIn()
{
    send(wire::Login{wire::kBoardApplication, wire::kBoardVersion, wire::kBoardUser, wire::kBoardPassword});
}

void ScriptedClient::send(const wire::Message &message)
{
    write(wire::encodeFrame(message));
}

void ScriptedClient::write(const QByteArray &bytes)
{
    m_socket.write(bytes);
}

std::optional<wire::Message> ScriptedClient::next(int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    while (true) {
        // Buffered bytes are decoded before any exit check, so a message that arrived together
        // with the close is still returned.
        readAvailable();
        if (auto message = m_decoder.next())
            return message;
        if (m_decoder.failed() || deadline.hasExpired() ||
            m_socket.state() != QAbstractSocket::ConnectedState)
            return std::nullopt;
        waitForEvent(int(deadline.remainingTime()));
    }
}

bool ScriptedClient::waitClosed(int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    while (m_socket.state() != QAbstractSocket::UnconnectedState && !deadline.hasExpired()) {
        waitForEvent(int(deadline.remainingTime()));
        readAvailable();
    }
    readAvailable();
    return m_socket.state() == QAbstractSocket::UnconnectedState;
}

void ScriptedClient::waitForEvent(int timeoutMs)
{
    // When no time is left, this returns at once, so next(0) only decodes what is already
    // buffered.
    if (timeoutMs <= 0)
        return;
    QEventLoop loop;
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    QObject::connect(&m_socket, &QTcpSocket::readyRead, &loop, &QEventLoop::quit);
    QObject::connect(&m_socket, &QTcpSocket::disconnected, &loop, &QEventLoop::quit);
    loop.exec();
}

void ScriptedClient::readAvailable()
{
    if (m_socket.bytesAvailable() > 0)
        m_decoder.append(m_socket.readAll());
}

} // namespace qlkb::test
