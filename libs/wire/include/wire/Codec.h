#pragma once
#include "wire/Messages.h"

#include <optional>

namespace qlkb::wire {

// Encodes one message as a complete frame (length prefix, version, type, body).
QByteArray encodeFrame(const Message &message);

// Decodes the part of a frame after the length prefix (version, type, body). On failure returns
// nullopt and sets *error to a short English description.
std::optional<Message> decodePayload(const QByteArray &payload, QString *error);

// Incremental frame reader: feed it the bytes of a stream as they arrive and take complete messages out.
// After the first fault it stays failed (the stream cannot be resynchronised); the owner closes the
// connection. A length prefix out of range fails the stream as soon as the prefix arrives, so an
// announced oversized frame is never waited for or buffered.
class FrameDecoder
{
public:
    void append(const QByteArray &bytes);

    // The next complete message, or nullopt when more bytes are needed or the stream failed.
    std::optional<Message> next();

    bool failed() const { return !m_error.isEmpty(); }
    const QString &error() const { return m_error; }
    // Bytes held that do not yet form a complete frame.
    qsizetype bufferedBytes() const { return m_buffer.size() - m_offset; }

private:
    QByteArray m_buffer;
    qsizetype m_offset = 0;
    QString m_error;
};

} // namespace qlkb::wire
