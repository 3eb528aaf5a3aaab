#pragma once
#include "answer_output.h"
#include "net/frame_channel.h"
#include "wire/codec.h"

#include <asio/ip/tcp.hpp>

#include <QByteArray>
#include <QString>

#include <memory>
#include <system_error>

namespace qlkb::server {

// What a client connection reports to its owner, on the network thread. A call may close the connection.
class ConnectionEvents
{
public:
    virtual ~ConnectionEvents() = default;
    virtual void connectionMessage(quint64 handle, const wire::Message &message) = 0;
    // An answer frame a client sent (clients send requests only), passed over unbuilt.
    virtual void connectionRefusedAnswer(quint64 handle, const wire::RefusedAnswer &refused) = 0;
    // The first malformed frame, or a frame that would take the incomplete frames of all connections past
    // their cap: nothing more of the connection is delivered.
    virtual void connectionProtocolError(quint64 handle, const QString &reason) = 0;
    // Some of the answers waiting for the socket were written.
    virtual void connectionWritten(quint64 handle) = 0;
    // The connection has ended: the peer closed it (no error), it failed, or closeAfterWriting() is done.
    virtual void connectionEnded(quint64 handle, const std::error_code &error) = 0;
};

// One accepted board connection on the network thread's event loop: decodes the frames the client sends
// and writes the answers queued for it. Answers queued during one turn of the loop go out in one write;
// what the socket does not take at once waits for it to become writable. Network thread only (its
// output is shared with the sessions).
class ClientConnection : public std::enable_shared_from_this<ClientConnection>
{
public:
    // The socket must be connected; reading starts with start().
    ClientConnection(asio::ip::tcp::socket socket, quint64 handle, ConnectionEvents &events,
                     std::shared_ptr<net::ReceiveBudget> budget);
    ~ClientConnection();
    ClientConnection(const ClientConnection &) = delete;
    ClientConnection &operator=(const ClientConnection &) = delete;

    void start();
    // Clients send requests, never answers: no row batch or blob a client sends is ever built.
    void setAdmission(wire::FrameDecoder::Admission admission)
    {
        m_decoder.setAdmission(std::move(admission));
    }
    // Queues frames for the client.
    void send(const QByteArray &frames);
    // Writes what a session left queued on the output (AnswerOutput::writeDirect).
    void flushSessionAnswer() { queueFlush(); }
    // Bytes queued and not yet taken by the socket.
    qint64 bytesToWrite() const { return m_output->bytesToWrite(); }
    // The socket's sending side, for the sessions that answer the client.
    const std::shared_ptr<AnswerOutput> &output() const { return m_output; }
    // Nothing more the client sends is delivered; its bytes are read and dropped, so that a peer that
    // closes is still noticed.
    void ignoreInput() { m_ignoring = true; }
    // Ignores input and ends the connection once what is queued is written (connectionEnded).
    void closeAfterWriting();
    // Ends the connection now, dropping what is queued; nothing more is reported.
    void abort();
    bool isOpen() const { return !m_closed; }

private:
    void waitReadable();
    void readAvailable();
    // Takes the decoded frames out to the owner; false once the connection is given up on.
    bool deliverFrames();
    void queueFlush();
    void writeQueued();
    void end(const std::error_code &error);

    asio::ip::tcp::socket m_socket;
    quint64 m_handle;
    ConnectionEvents &m_events;
    wire::FrameDecoder m_decoder;
    std::shared_ptr<net::ReceiveBudget> m_budget;
    qint64 m_charged = 0;
    std::shared_ptr<AnswerOutput> m_output; // answers queued
    bool m_flushQueued = false;
    bool m_waitingWritable = false;
    bool m_ignoring = false;
    bool m_closeWhenWritten = false;
    bool m_closed = false;
};

} // namespace qlkb::server
