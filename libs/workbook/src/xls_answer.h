#pragma once
// The answer of the reading program xls-reader (libs/workbook/app) on its standard output: the first
// worksheet's cells, in frames
//     u32 length of what follows (little-endian) | u8 frame kind | payload
// Cell frames come row by row, left to right; the answer ends with one closing frame: End (the sheet is
// complete) or Failed (a UTF-8 message for the user: FreeXL's error, a password, the memory limit).
// Cell payload: u32 row | u16 column (both from 0) | u8 Cell::Kind | the value: Text, Error: UTF-8;
// Number, Boolean: f64; DateTime: i64 Julian day | i32 milliseconds into the day (-1: no time of day).

#include "workbook/sheet.h"

#include <QByteArray>
#include <QByteArrayView>

#include <array>

namespace qlkb::workbook {

enum class XlsAnswerFrame : quint8 { Cell = 1, End = 2, Failed = 3 };

// Writes the answer to a file descriptor through a buffer of its own: writing allocates nothing, so a
// program that has reached its memory limit still gets its last frame out.
class XlsAnswerWriter
{
public:
    explicit XlsAnswerWriter(int fd) : m_fd(fd) {}
    XlsAnswerWriter(const XlsAnswerWriter &) = delete;
    XlsAnswerWriter &operator=(const XlsAnswerWriter &) = delete;

    void text(quint32 row, quint16 column, QByteArrayView utf8);
    void number(quint32 row, quint16 column, double value);
    void dateTime(quint32 row, quint16 column, const Cell &cell);
    void end();
    void fail(QByteArrayView utf8Message);
    // Writes what is buffered; false when the descriptor took not all of the answer.
    bool flush();

private:
    void frame(XlsAnswerFrame kind, QByteArrayView head, QByteArrayView payload);
    void put(QByteArrayView bytes);

    int m_fd;
    bool m_ok = true;
    qsizetype m_used = 0;
    std::array<char, 65536> m_buffer;
};

// Reads the answer as it comes, bounded as `limits` say: the sheet's rows, columns and cell texts, and
// the answer's size (maxXlsAnswerBytes). An answer that breaks the format or a bound is refused at once.
class XlsAnswerParser
{
public:
    // The longest frame the program sends: a cell of 65535 UTF-16 units (a BIFF8 string's most) as UTF-8.
    static constexpr qint64 kMaxFrameBytes = 8 + 3 * 65535;

    // Reading: the closing frame is still to come. Complete: the sheet is whole. Refused: the answer broke
    // the format or a bound, or the program failed; finish() says why.
    enum class State { Reading, Complete, Refused };

    explicit XlsAnswerParser(const ReadLimits &limits) : m_limits(limits) {}

    // Takes the next bytes. False once the answer is complete or refused; later bytes are not read.
    bool feed(QByteArrayView bytes);
    State state() const { return m_state; }
    // The sheet, or why there is none. An answer that has not reached its closing frame is incomplete.
    ReadResult finish();

private:
    // Takes one frame's kind and payload; false when the answer ends with it.
    bool take(XlsAnswerFrame kind, QByteArrayView payload);
    bool takeCell(QByteArrayView payload);
    bool refuse(QString error);

    ReadLimits m_limits;
    State m_state = State::Reading;
    QByteArray m_pending;
    qint64 m_received = 0;
    ReadResult m_result;
};

} // namespace qlkb::workbook
