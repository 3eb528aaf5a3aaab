#include "net/frame_channel.h"

#include <algorithm>
#include <utility>

namespace qlkb::net {

namespace {
// Bytes taken from the socket per decoding round; frames are taken out between rounds.
constexpr qint64 kReadChunk = 256 * 1024;
} // namespace

FrameChannel::FrameChannel(QTcpSocket *socket, QObject *parent) : QObject(parent), m_socket(socket)
{
    socket->setParent(this);
    // Read from the event loop, not inside the socket's readyRead: a receiver that runs a modal dialog (or
    // any nested event loop) then still gets the frames that arrive meanwhile, which the socket does not
    // announce again while its readyRead is being handled.
    connect(socket, &QTcpSocket::readyRead, this, &FrameChannel::readAvailable, Qt::QueuedConnection);
}

FrameChannel::~FrameChannel() = default;

void FrameChannel::send(const wire::Message &message)
{
    sendEncoded(wire::encodeFrame(message));
}

void FrameChannel::sendEncoded(const QByteArray &frames)
{
    if (m_socket && m_socket->state() == QAbstractSocket::ConnectedState) {
        m_socket->write(frames);
        m_socket->flush(); // to the network now, not at the next turn of the event loop
    }
}

void FrameChannel::readAvailable()
{
    // A receiver may close or delete the socket (or this channel) from messageReceived.
    QPointer<FrameChannel> self(this);
    while (self && m_socket && !m_decoder.failed() && m_socket->bytesAvailable() > 0) {
        // Only what is there: a fixed-size read would allocate (and map) the whole chunk every time.
        m_decoder.append(m_socket->read(std::min(m_socket->bytesAvailable(), kReadChunk)));
        while (self && m_socket) {
            std::optional<wire::FrameDecoder::Frame> frame = m_decoder.nextFrame();
            if (!frame)
                break;
            if (const auto *message = std::get_if<wire::Message>(&*frame))
                emit messageReceived(*message);
            else
                emit answerRefused(std::get<wire::RefusedAnswer>(*frame));
        }
        if (self && m_decoder.failed()) {
            emit protocolError(m_decoder.error());
            return;
        }
    }
}

} // namespace qlkb::net
