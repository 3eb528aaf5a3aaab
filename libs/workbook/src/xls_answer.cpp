/*
 * Encodes and decodes the frame stream that xls-reader writes on its standard output.
 * XlsAnswerWriter's cell methods pack a fixed head into a stack array and pass it, with any
 * payload, to frame(). frame() adds the length and kind and copies everything through put() into
 * the fixed buffer. The buffer is written only when it fills or flush() is called, so the last
 * bytes need an explicit flush(). XlsAnswerParser gathers bytes in m_pending, cuts whole frames
 * and routes them through take() and takeCell() into the sheet. A closing frame or refuse() stops
 * it, and finish() hands over the result.
 */
#include "xls_answer.h"

#include <QtEndian>

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace qlkb::workbook {

namespace {

// Writes value little-endian at out and moves out past it. Each caller's array is sized from
// kCellHead plus its value so that every append fits.
template <typename T> void append(char *&out, T value)
{
    qToLittleEndian(value, out);
    out += sizeof(T);
}

template <typename T> T next(const char *&in)
{
    const T value = qFromLittleEndian<T>(in);
    in += sizeof(T);
    return value;
}

// Row, column and kind of a cell frame.
constexpr qsizetype kCellHead = 4 + 2 + 1;

QString invalidAnswer()
{
    return QStringLiteral("读取程序 xls-reader 的回答无效");
}

} // namespace

// A text frame's length is 1 + 7 + the UTF-8 size. For example, "ab" gives length 10, which is 14
// bytes with the length field.
void XlsAnswerWriter::text(quint32 row, quint16 column, QByteArrayView utf8)
{
    char head[kCellHead];
    char *out = head;
    append(out, row);
    append(out, column);
    append(out, quint8(Cell::Kind::Text));
    frame(XlsAnswerFrame::Cell, QByteArrayView(head, sizeof head), utf8);
}

void XlsAnswerWriter::number(quint32 row, quint16 column, double value)
{
    char head[kCellHead + 8];
    char *out = head;
    append(out, row);
    append(out, column);
    append(out, quint8(Cell::Kind::Number));
    append(out, value);
    frame(XlsAnswerFrame::Cell, QByteArrayView(head, sizeof head), {});
}

void XlsAnswerWriter::dateTime(quint32 row, quint16 column, const Cell &cell)
{
    char head[kCellHead + 8 + 4];
    char *out = head;
    append(out, row);
    append(out, column);
    append(out, quint8(Cell::Kind::DateTime));
    append(out, qint64(cell.date.toJulianDay()));
    // -1 marks a date with no time of day. The parser accepts only -1 and 0 to 86399999.
    append(out, qint32(cell.hasTime ? cell.time.msecsSinceStartOfDay() : -1));
    frame(XlsAnswerFrame::Cell, QByteArrayView(head, sizeof head), {});
}

void XlsAnswerWriter::end()
{
    frame(XlsAnswerFrame::End, {}, {});
}

void XlsAnswerWriter::fail(QByteArrayView utf8Message)
{
    frame(XlsAnswerFrame::Failed, {}, utf8Message);
}

void XlsAnswerWriter::frame(XlsAnswerFrame kind, QByteArrayView head, QByteArrayView payload)
{
    char start[5];
    char *out = start;
    // The length counts the kind byte, head and payload but not its own 4 bytes. feed matches this
    // when it steps 4 + length.
    append(out, quint32(1 + head.size() + payload.size()));
    append(out, quint8(kind));
    put(QByteArrayView(start, sizeof start));
    put(head);
    put(payload);
}

void XlsAnswerWriter::put(QByteArrayView bytes)
{
    while (!bytes.isEmpty()) {
        // The buffer is flushed only when full. If flush fails, put drops the rest of the bytes,
        // and m_ok stays false so that no later flush writes.
        if (m_used == qsizetype(m_buffer.size()) && !flush())
            return;
        const qsizetype n = std::min(bytes.size(), qsizetype(m_buffer.size()) - m_used);
        std::memcpy(m_buffer.data() + m_used, bytes.data(), size_t(n));
        m_used += n;
        bytes = bytes.sliced(n);
    }
}

bool XlsAnswerWriter::flush()
{
    qsizetype done = 0;
    while (m_ok && done < m_used) {
        // Retries on EINTR. A zero return or any other error marks the writer failed. m_used is
        // reset either way, so a failed flush discards the buffered bytes.
        const ssize_t n = ::write(m_fd, m_buffer.data() + done, size_t(m_used - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            m_ok = false;
        else
            done += n;
    }
    m_used = 0;
    return m_ok;
}

bool XlsAnswerParser::feed(QByteArrayView bytes)
{
    if (m_state != State::Reading)
        return false;
    // The total is checked before any frame is parsed, so an over-long answer is refused even when
    // these bytes would complete valid frames.
    m_received += bytes.size();
    if (m_received > m_limits.maxXlsAnswerBytes) {
        m_pending.clear();
        return refuse(QStringLiteral("工作表的内容太多：超过 %1 MB").arg(m_limits.maxXlsAnswerBytes >> 20));
    }
    m_pending.append(bytes);
    qsizetype at = 0;
    bool reading = true;
    // Frames are cut while a whole length field is present. A frame not yet complete stays in
    // m_pending for the next feed. For example, 10 pending bytes announcing length 12 wait for
    // more. A length of 0 is refused because every frame carries a kind byte.
    while (reading && m_pending.size() - at >= 4) {
        const quint32 length = qFromLittleEndian<quint32>(m_pending.constData() + at);
        if (length == 0 || length > kMaxFrameBytes) {
            reading = refuse(invalidAnswer());
            break;
        }
        if (m_pending.size() - at - 4 < qsizetype(length))
            break;
        const QByteArrayView frame = QByteArrayView(m_pending).sliced(at + 4, length);
        at += 4 + qsizetype(length);
        // The first byte of the frame is its kind. A kind outside the enum reaches take's final
        // refusal.
        reading = take(XlsAnswerFrame(quint8(frame.front())), frame.sliced(1));
    }
    if (reading)
        m_pending.remove(0, at);
    else
        m_pending.clear();
    return reading;
}

bool XlsAnswerParser::take(XlsAnswerFrame kind, QByteArrayView payload)
{
    switch (kind) {
    case XlsAnswerFrame::Cell:
        return takeCell(payload);
    case XlsAnswerFrame::End:
        if (!payload.isEmpty())
            return refuse(invalidAnswer());
        m_state = State::Complete;
        // Returns false without a refusal: feed stops reading, and the state is Complete.
        return false;
    case XlsAnswerFrame::Failed:
        return refuse(payload.isEmpty() ? invalidAnswer() : QString::fromUtf8(payload));
    }
    return refuse(invalidAnswer());
}

bool XlsAnswerParser::takeCell(QByteArrayView payload)
{
    // The 7-byte head must be present before it is read. value is whatever follows it.
    if (payload.size() < kCellHead)
        return refuse(invalidAnswer());
    const char *in = payload.data();
    const quint32 row = next<quint32>(in);
    const quint16 column = next<quint16>(in);
    const quint8 kind = next<quint8>(in);
    const QByteArrayView value = payload.sliced(kCellHead);
    // The column bound is checked before the kind, so an out-of-range column always gives the
    // generic message.
    if (column >= m_limits.maxColumns)
        return refuse(invalidAnswer());
    Cell cell;
    switch (Cell::Kind(kind)) {
    case Cell::Kind::Text:
    case Cell::Kind::Error:
        cell.kind = Cell::Kind(kind);
        cell.text = QString::fromUtf8(value);
        // The length is counted in UTF-16 units after decoding. Row and column are reported
        // counting from 1.
        if (cell.text.size() > m_limits.maxCellChars)
            return refuse(QStringLiteral("第 %1 行第 %2 列的文本太长：%3 个字符，最多 %4 个")
                              .arg(qint64(row) + 1)
                              .arg(column + 1)
                              .arg(cell.text.size())
                              .arg(m_limits.maxCellChars));
        break;
    case Cell::Kind::Number:
    case Cell::Kind::Boolean:
        if (value.size() != 8)
            return refuse(invalidAnswer());
        cell.kind = Cell::Kind(kind);
        // in stands just past the head, so this reads the value's 8 bytes.
        cell.number = next<double>(in);
        break;
    case Cell::Kind::DateTime: {
        if (value.size() != 8 + 4)
            return refuse(invalidAnswer());
        const QDate date = QDate::fromJulianDay(next<qint64>(in));
        const qint32 msecs = next<qint32>(in);
        if (!date.isValid() || msecs < -1 || msecs >= 86400000)
            return refuse(invalidAnswer());
        cell =
            msecs < 0 ? Cell::ofDate(date) : Cell::ofDateTime(date, QTime::fromMSecsSinceStartOfDay(msecs));
        break;
    }
    case Cell::Kind::Empty:
    default:
        return refuse(invalidAnswer());
    }
    // The row bound is checked only after the value is decoded, so a malformed value gives the
    // generic message instead of the row message.
    if (row >= quint32(m_limits.maxRows))
        return refuse(QStringLiteral("行数太多：最多 %1 行").arg(m_limits.maxRows));
    m_result.sheet.setCell(int(row), column, std::move(cell));
    return true;
}

bool XlsAnswerParser::refuse(QString error)
{
    m_state = State::Refused;
    // Drops any cells collected so far and keeps only the error.
    m_result = {{}, std::move(error)};
    return false;
}

ReadResult XlsAnswerParser::finish()
{
    // Still Reading means no closing frame arrived. m_result is moved out, so finish gives the
    // sheet once.
    if (m_state == State::Reading)
        refuse(QStringLiteral("读取程序 xls-reader 的回答不完整"));
    return std::move(m_result);
}

} // namespace qlkb::workbook
