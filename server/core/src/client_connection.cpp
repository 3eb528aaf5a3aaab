#include "client_connection.h"

#include <asio/post.hpp>

#include <array>

namespace qlkb::server {

namespace {
// Bytes read per system call, into a buffer of the network thread: an idle connection holds none.
constexpr std::size_t kReadChunk = 64 * 1024;
// Bytes taken from one connection before the others' events are served.
constexpr std::size_t kReadRound = 256 * 1024;

char *readBuffer()
{
    thread_local std::array<char, kReadChunk> buffer;
    return buffer.data();
}
} // namespace

ClientConnection::ClientConnection(asio::ip::tcp::socket socket, quint64 handle, ConnectionEvents &events,
                                   std::shared_ptr<net::ReceiveBudget> budget)
    : m_socket(std::move(socket)), m_handle(handle), m_events(events), m_budget(std::move(budget)),
      m_output(std::make_shared<AnswerOutput>(m_socket.native_handle()))
{
    std::error_code ignored;
    m_socket.non_blocking(true, ignored);
}

ClientConnection::~ClientConnection()
{
    if (m_budget)
        m_budget->release(m_charged);
}

void ClientConnection::start()
{
    waitReadable();
}

void ClientConnection::waitReadable()
{
    m_socket.async_wait(asio::ip::tcp::socket::wait_read,
                        [self = shared_from_this()](const std::error_code &error) {
                            if (!error && !self->m_closed)
                                self->readAvailable();
                        });
}

// The loop reports a socket becoming readable once (edge-triggered): everything is read until the socket
// has no more, or until a round's share, after which the rest is read in a later turn.
void ClientConnection::readAvailable()
{
    auto self = shared_from_this(); // an owner that drops the client from a callback leaves this alive
    std::size_t round = 0;
    while (!m_closed) {
        std::error_code error;
        const std::size_t n = m_socket.read_some(asio::buffer(readBuffer(), kReadChunk), error);
        if (error == asio::error::would_block || error == asio::error::try_again) {
            waitReadable();
            return;
        }
        if (error == asio::error::interrupted)
            continue;
        if (error) {
            end(error == asio::error::eof ? std::error_code() : error);
            return;
        }
        if (!m_ignoring) {
            m_decoder.append(QByteArray(readBuffer(), qsizetype(n)));
            if (!deliverFrames())
                return;
        }
        if (n < kReadChunk && !m_closed) {
            // A stream socket hands over all it holds: it is empty now, and new bytes raise a new event.
            waitReadable();
            return;
        }
        round += n;
        if (round >= kReadRound) {
            asio::post(m_socket.get_executor(), [self] {
                if (!self->m_closed)
                    self->readAvailable();
            });
            return;
        }
    }
}

bool ClientConnection::deliverFrames()
{
    while (!m_closed && !m_ignoring) {
        std::optional<wire::FrameDecoder::Frame> frame = m_decoder.nextFrame();
        if (!frame)
            break;
        if (const auto *message = std::get_if<wire::Message>(&*frame))
            m_events.connectionMessage(m_handle, *message);
        else
            m_events.connectionRefusedAnswer(m_handle, std::get<wire::RefusedAnswer>(*frame));
    }
    if (m_closed || m_ignoring)
        return !m_closed;
    if (m_decoder.failed()) {
        m_ignoring = true;
        m_events.connectionProtocolError(m_handle, m_decoder.error());
        return !m_closed;
    }
    if (m_budget && !m_budget->charge(m_charged, m_decoder.bufferedBytes())) {
        m_ignoring = true;
        m_events.connectionProtocolError(
            m_handle,
            QStringLiteral("incomplete frames of all connections would pass %1 bytes").arg(m_budget->cap()));
        return !m_closed;
    }
    return true;
}

void ClientConnection::send(const QByteArray &frames)
{
    if (m_closed || frames.isEmpty())
        return;
    m_output->queue(frames);
    queueFlush();
}

void ClientConnection::closeAfterWriting()
{
    if (m_closed)
        return;
    m_ignoring = true;
    m_closeWhenWritten = true;
    m_output->refuseDirect();
    queueFlush();
}

// Everything queued until the flush runs goes out together.
void ClientConnection::queueFlush()
{
    if (m_flushQueued || m_waitingWritable)
        return;
    m_flushQueued = true;
    asio::post(m_socket.get_executor(), [self = shared_from_this()] {
        self->m_flushQueued = false;
        if (!self->m_closed && !self->m_waitingWritable)
            self->writeQueued();
    });
}

void ClientConnection::writeQueued()
{
    bool wrote = false;
    std::error_code error;
    switch (m_output->write(wrote, error)) {
    case AnswerOutput::Progress::Done:
        break;
    case AnswerOutput::Progress::WouldBlock:
        m_waitingWritable = true;
        m_socket.async_wait(asio::ip::tcp::socket::wait_write,
                            [self = shared_from_this()](const std::error_code &waitError) {
                                self->m_waitingWritable = false;
                                if (!waitError && !self->m_closed)
                                    self->writeQueued();
                            });
        break;
    case AnswerOutput::Progress::Failed:
        end(error);
        return;
    }
    if (wrote)
        m_events.connectionWritten(m_handle);
    if (!m_closed && m_closeWhenWritten && bytesToWrite() == 0) {
        std::error_code ignored;
        m_socket.shutdown(asio::ip::tcp::socket::shutdown_send, ignored);
        end({});
    }
}

void ClientConnection::end(const std::error_code &error)
{
    if (m_closed)
        return;
    abort();
    m_events.connectionEnded(m_handle, error);
}

void ClientConnection::abort()
{
    if (m_closed)
        return;
    m_closed = true;
    m_output->close(); // no session writes to the socket from here on
    std::error_code ignored;
    m_socket.close(ignored);
    if (m_budget)
        m_budget->release(m_charged);
}

} // namespace qlkb::server
