#pragma once
#include "wire/codec.h"

#include <QObject>
#include <QPointer>
#include <QTcpSocket>

#include <algorithm>
#include <utility>

namespace qlkb::net {

// A cap on the bytes of incomplete incoming frames that a group of connections (the data server's, see
// server/core ClientConnection) holds together. Each connection holds its first kFreeBytes uncounted, so
// everyday requests never meet the cap; a connection whose incoming frame would take the group past the
// cap fails with a protocol error. Thread: used on the connections' thread only.
class ReceiveBudget
{
public:
    static constexpr qint64 kFreeBytes = 64 * 1024;
    explicit ReceiveBudget(qint64 capBytes) : m_cap(capBytes) {}
    qint64 cap() const { return m_cap; }
    // Counted bytes held by the group's channels now.
    qint64 used() const { return m_used; }

    // A holder of the group now holds `bufferedBytes` of incomplete frames, of which `charged` are counted
    // so far. False, with nothing changed, when its growth would take the group past the cap.
    bool charge(qint64 &charged, qint64 bufferedBytes)
    {
        const qint64 charge = std::max<qint64>(0, bufferedBytes - kFreeBytes);
        const qint64 after = m_used - charged + charge;
        if (charge > charged && after > m_cap)
            return false;
        m_used = after;
        charged = charge;
        return true;
    }
    // The holder is gone or holds nothing counted any more.
    void release(qint64 &charged) { m_used -= std::exchange(charged, 0); }

private:
    qint64 m_cap;
    qint64 m_used = 0;
};

// Carries board session frames over one Qt TCP socket, in both directions: the client session's
// connection (BoardSession) and the scripted peers of the tests (the data server has its own,
// server/core ClientConnection). Lives on the thread of its socket.
//
// Incoming bytes are decoded as they arrive, from the event loop; every complete message is reported by
// messageReceived, every answer the admission refuses (setAdmission) by answerRefused, in the order the
// frames came.
// The first malformed frame stops reading and raises protocolError once; the owner closes the socket.
class FrameChannel : public QObject
{
    Q_OBJECT
public:
    // Takes ownership of the socket (it becomes a child of the channel).
    explicit FrameChannel(QTcpSocket *socket, QObject *parent = nullptr);
    ~FrameChannel() override;

    // Decides which RowBatch and BlobResult frames are built (see wire::FrameDecoder::Admission).
    void setAdmission(wire::FrameDecoder::Admission admission)
    {
        m_decoder.setAdmission(std::move(admission));
    }

    QTcpSocket *socket() const { return m_socket; }
    void send(const wire::Message &message);
    // Sends bytes that already form one or more complete frames.
    void sendEncoded(const QByteArray &frames);
    // Bytes handed to the socket and not yet written to the network.
    qint64 bytesToWrite() const { return m_socket ? m_socket->bytesToWrite() : 0; }
    bool failed() const { return m_decoder.failed(); }

signals:
    void messageReceived(const qlkb::wire::Message &message);
    // An answer frame passed over unbuilt because the admission refused it.
    void answerRefused(const qlkb::wire::RefusedAnswer &refused);
    void protocolError(const QString &reason);

private:
    void readAvailable();

    QPointer<QTcpSocket> m_socket;
    wire::FrameDecoder m_decoder;
};

} // namespace qlkb::net
