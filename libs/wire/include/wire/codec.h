#pragma once
#include "wire/messages.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace qlkb::wire {

// Encodes one message as a complete frame (length prefix, version, type, body).
QByteArray encodeFrame(const Message &message);

// Rewrites the requestId of an encoded frame whose body starts with one (every request and every answer
// but LoginVerdict, CodedMessage and Broadcast), so that an answer encoded once can be sent again.
void setRequestId(QByteArray &frame, quint32 requestId);

// Encodes the values of one row straight into their wire bytes (the `value` encoding), for senders that
// stream rows without building Value objects. Text is taken as UTF-8; text that is not valid UTF-8 is
// carried with replacement characters, as a QString made from it would be.
class RowWriter
{
public:
    void null();
    void integer(qint64 v);
    void real(double v);
    // kind is Decimal, DateTime or Text.
    void text(Value::Kind kind, std::string_view utf8);
    void bytes(const char *data, qsizetype size);
    // A left-out value standing for one of `kind` and `byteCount` bytes (Value::leftOut).
    void leftOut(Value::Kind kind, quint64 byteCount);
    void value(const Value &v);

    // The row's bytes so far.
    qsizetype size() const { return qsizetype(m_out.size()); }
    void clear() { m_out.clear(); }

private:
    friend class RowBatchBuilder;
    std::string m_out; // appends of a few bytes are cheap here; rows are short-lived
};

// Bytes a left-out value takes on the wire: kind, the left-out kind, the byte count.
inline constexpr qsizetype kLeftOutValueBytes = 1 + 1 + 8;

// The values of a row to leave out so that its encoding takes at most maxBytes, given each value's
// encoded size: the largest first (the leftmost of equal sizes first), as long as the row is over and
// leaving one out makes it smaller. Empty when the row fits as it is; the row may still be over when
// its small values alone are too many.
std::vector<int> leftOutColumns(const std::vector<qsizetype> &encodedSizes, qsizetype maxBytes);

// Builds RowBatch frames from rows encoded by RowWriter. The frames equal encodeFrame(RowBatch{...}) of
// the same rows.
class RowBatchBuilder
{
public:
    explicit RowBatchBuilder(quint32 requestId);

    void append(const RowWriter &row);
    int rowCount() const { return m_rows; }
    bool isEmpty() const { return m_rows == 0; }
    // Bytes of the rows appended so far.
    qsizetype rowBytes() const { return m_out.size() - kHeaderBytes; }
    // The complete frame of the rows appended so far; the builder then starts an empty batch.
    QByteArray takeFrame();

private:
    static constexpr qsizetype kHeaderBytes = 4 + 1 + 1 + 4 + 4; // length, version, type, id, count
    void startBatch();
    quint32 m_requestId;
    int m_rows = 0;
    QByteArray m_out;
};

// Decodes the part of a frame after the length prefix (version, type, body). On failure returns
// nullopt and sets *error to a short English description.
std::optional<Message> decodePayload(const QByteArray &payload, QString *error);

// An answer frame whose message was not built because its receiver would not take what decoding it
// allocates (see FrameDecoder::setAdmission).
struct RefusedAnswer
{
    MessageType type = MessageType::RowBatch; // RowBatch, BlobPiece or BlobResult
    quint32 requestId = 0;
    qint64 decodedBytes = 0;
    friend bool operator==(const RefusedAnswer &, const RefusedAnswer &) = default;
};

// Incremental frame reader: feed it the bytes of a stream as they arrive and take complete messages out.
// After the first fault it stays failed (the stream cannot be resynchronised); the owner closes the
// connection. A length prefix out of range fails the stream as soon as the prefix arrives, so an
// announced oversized frame is never waited for or buffered.
class FrameDecoder
{
public:
    // Asked about every RowBatch, BlobPiece and BlobResult frame before its message is built, with the
    // frame's requestId and the memory its decoded message takes: each value, each row and the text and bytes
    // it holds (text counted as UTF-16), a bound found in the same read of the frame that checks its
    // structure. An answer it refuses is passed over whole and the stream goes on after it.
    using Admission = std::function<bool(quint32 requestId, qint64 decodedBytes)>;
    // Without an admission every frame is built.
    void setAdmission(Admission admission) { m_admission = std::move(admission); }

    void append(const QByteArray &bytes);

    // What one complete frame gives: its message, or the answer the admission refused.
    using Frame = std::variant<Message, RefusedAnswer>;
    // The next complete frame, or nullopt when more bytes are needed or the stream failed.
    std::optional<Frame> nextFrame();
    // The next complete message, or nullopt when more bytes are needed or the stream failed. Refused
    // answers are passed over.
    std::optional<Message> next();

    bool failed() const { return !m_error.isEmpty(); }
    const QString &error() const { return m_error; }
    // Bytes held that do not yet form a complete frame.
    qsizetype bufferedBytes() const { return m_buffer.size() - m_offset; }

private:
    QByteArray m_buffer;
    qsizetype m_offset = 0;
    QString m_error;
    Admission m_admission;
};

} // namespace qlkb::wire
