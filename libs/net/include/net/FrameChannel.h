#pragma once
#include "wire/Codec.h"

#include <QObject>
#include <QPointer>
#include <QTcpSocket>

namespace qlkb::net {

// Carries board session frames over one TCP socket, in both directions. Used by the client session
// and by the server for each accepted connection. Lives on the thread of its socket.
//
// Incoming bytes are decoded as they arrive; every complete message is reported by messageReceived.
// The first malformed frame stops reading and raises protocolError once; the owner closes the socket.
class FrameChannel : public QObject
{
    Q_OBJECT
public:
    // Takes ownership of the socket (it becomes a child of the channel).
    explicit FrameChannel(QTcpSocket *socket, QObject *parent = nullptr);

    QTcpSocket *socket() const { return m_socket; }
    void send(const wire::Message &message);
    // Sends bytes that already form one or more complete frames.
    void sendEncoded(const QByteArray &frames);
    // Bytes handed to the socket and not yet written to the network.
    qint64 bytesToWrite() const { return m_socket ? m_socket->bytesToWrite() : 0; }
    bool failed() const { return m_decoder.failed(); }

signals:
    void messageReceived(const qlkb::wire::Message &message);
    void protocolError(const QString &reason);

private:
    void readAvailable();

    QPointer<QTcpSocket> m_socket;
    wire::FrameDecoder m_decoder;
};

} // namespace qlkb::net
