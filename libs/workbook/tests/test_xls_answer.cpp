// The reading program's answer: what the writer frames, the parser gives back, in any pieces; answers
// cut short, too large or malformed give a clear error.
#include "xls_answer.h"

#include <gtest/gtest.h>

#include <QtEndian>

#include <functional>
#include <sys/mman.h>
#include <unistd.h>

using namespace qlkb::workbook;

namespace {

// What `write` sends through an XlsAnswerWriter.
QByteArray answerOf(const std::function<void(XlsAnswerWriter &)> &write)
{
    // memfd_create gives an anonymous in-memory file, so the writer writes to a real descriptor
    // and nothing reaches the disk. The descriptor is closed once its bytes are read back.
    const int fd = ::memfd_create("answer", 0);
    XlsAnswerWriter writer(fd);
    write(writer);
    // The flush is checked before the size is taken, so the length read below covers everything
    // the writer has pushed to the descriptor.
    EXPECT_TRUE(writer.flush());
    // Seeking to the end yields the file's size, which sizes the buffer. It also leaves the offset
    // at the end, which is why the read below names offset 0 itself.
    QByteArray bytes(qsizetype(::lseek(fd, 0, SEEK_END)), '\0');
    // pread reads from the offset it is given and ignores the current one. All bytes must come
    // back in one call, or the expectation fails.
    EXPECT_EQ(::pread(fd, bytes.data(), size_t(bytes.size()), 0), bytes.size());
    ::close(fd);
    return bytes;
}

// A frame of `kind` with `payload`, as the format lays it out.
QByteArray frame(quint8 kind, const QByteArray &payload)
{
    // The layout is a 4-byte little-endian length, then one kind byte, then the payload. For the
    // empty End frame, the length is 1 and the frame is 5 bytes long.
    QByteArray bytes(4, '\0');
    // The length counts the kind byte as well as the payload, hence the 1.
    qToLittleEndian(quint32(1 + payload.size()), bytes.data());
    return bytes + char(kind) + payload;
}

// A cell head is 7 bytes: the row as 4 little-endian bytes, the column as 2 at offset 4, and the
// kind byte at offset 6. The cell's value bytes follow it in the same payload.
QByteArray cellHead(quint32 row, quint16 column, Cell::Kind kind)
{
    QByteArray head(7, '\0');
    qToLittleEndian(row, head.data());
    qToLittleEndian(column, head.data() + 4);
    head[6] = char(kind);
    return head;
}

// The closing frame, 5 bytes long. Several tests append it so that an answer is otherwise whole.
const QByteArray kEnd = frame(quint8(XlsAnswerFrame::End), {});

// The answer fed in pieces of `piece` bytes.
ReadResult parse(const QByteArray &answer, const ReadLimits &limits = {}, qsizetype piece = 1 << 20)
{
    XlsAnswerParser parser(limits);
    // The last piece may be shorter: 10 bytes in pieces of 4 go in as 4, 4 and 2. Feeding stops as
    // soon as feed returns false, which happens both after End and when the parser refuses the
    // bytes.
    for (qsizetype at = 0; at < answer.size(); at += piece)
        if (!parser.feed(QByteArrayView(answer).sliced(at, std::min(piece, answer.size() - at))))
            break;
    // finish is called whatever state the parser reached, so answers cut short get their result
    // here as well.
    return parser.finish();
}

QByteArray sampleAnswer()
{
    // The sample covers non-ASCII text, a number at column 3 that leaves columns 1 and 2
    // unwritten, a date alone, and a date-time on the first day of 1900. It also has a
    // 40000-character text and an empty text at column 255.
    return answerOf([](XlsAnswerWriter &w) {
        w.text(0, 0, "订单编号");
        w.number(0, 3, -12.25);
        w.dateTime(1, 0, Cell::ofDate(QDate(2026, 12, 12)));
        w.dateTime(1, 1, Cell::ofDateTime(QDate(1900, 1, 1), QTime(23, 59, 59)));
        // At 40000 characters this text spans many 4096-byte pieces, so its bytes reach the parser
        // across several feed calls.
        w.text(1, 2, QByteArray(40000, 'x'));
        w.text(2, 255, "");
        w.end();
    });
}

} // namespace

TEST(XlsAnswer, CellsComeBackInAnyPieces)
{
    const QByteArray answer = sampleAnswer();
    // A piece of 1 byte splits every field. A piece of 7 cuts frames at changing places. A piece
    // of 4096 splits the long text. The whole answer at once is the last case.
    for (qsizetype piece : {qsizetype(1), qsizetype(7), qsizetype(4096), answer.size()}) {
        ReadLimits limits;
        // This is raised to the long text's length so that cell stays within the limit.
        limits.maxCellChars = 40000;
        const ReadResult read = parse(answer, limits, piece);
        ASSERT_TRUE(read.ok()) << piece << ": " << read.error.toStdString();
        const Sheet &s = read.sheet;
        // Three rows, because the highest row written is 2.
        EXPECT_EQ(s.rowCount(), 3) << piece;
        EXPECT_EQ(s.cell(0, 0).kind, Cell::Kind::Text);
        EXPECT_EQ(s.cell(0, 0).text, QStringLiteral("订单编号"));
        EXPECT_TRUE(s.cell(0, 1).isEmpty());
        EXPECT_EQ(s.cell(0, 3).kind, Cell::Kind::Number);
        EXPECT_EQ(s.cell(0, 3).number, -12.25);
        EXPECT_EQ(s.cell(1, 0).toText(), QStringLiteral("2026-12-12"));
        // A cell made with ofDate has no time, so toText gives the date alone.
        EXPECT_FALSE(s.cell(1, 0).hasTime);
        EXPECT_EQ(s.cell(1, 1).toText(), QStringLiteral("1900-01-01 23:59:59"));
        EXPECT_EQ(s.cell(1, 2).text.size(), 40000);
        EXPECT_EQ(s.cell(2, 255).kind, Cell::Kind::Text);
    }
}

TEST(XlsAnswer, BytesAfterTheEndAreNotRead)
{
    XlsAnswerParser parser({});
    // The cell frame sits in the same feed as End and is not read. feed returns false because End
    // completes the answer, not because of an error.
    EXPECT_FALSE(parser.feed(kEnd + frame(quint8(XlsAnswerFrame::Cell), cellHead(0, 0, Cell::Kind::Text))));
    EXPECT_EQ(parser.state(), XlsAnswerParser::State::Complete);
    // Once the parser is Complete, later feeds are refused too, and their cells never reach the
    // sheet.
    EXPECT_FALSE(parser.feed(frame(quint8(XlsAnswerFrame::Cell), cellHead(0, 0, Cell::Kind::Text))));
    const ReadResult read = parser.finish();
    ASSERT_TRUE(read.ok());
    EXPECT_EQ(read.sheet.rowCount(), 0);
}

TEST(XlsAnswer, AnswerCutShortIsIncomplete)
{
    const QByteArray answer = sampleAnswer();
    ReadLimits limits;
    limits.maxCellChars = 40000;
    // Within the first frame's length, within a payload, between frames, before the closing frame.
    for (qsizetype size : {qsizetype(0), qsizetype(2), qsizetype(9), qsizetype(5 + 7 + 12), answer.size() - 1,
                           answer.size() - kEnd.size()}) {
        // The size 24 is the 5-byte frame start plus the 7-byte cell head plus the first text's 12
        // bytes, so the answer ends exactly after one whole cell frame.
        const ReadResult read = parse(answer.left(size), limits);
        EXPECT_EQ(read.error, QStringLiteral("读取程序 xls-reader 的回答不完整")) << size;
        // Cells from whole frames read before the cut are not handed back either. An incomplete
        // answer gives an empty sheet.
        EXPECT_EQ(read.sheet.rowCount(), 0) << size;
    }
}

TEST(XlsAnswer, AnswerLargerThanItsLimitIsRefusedAsALimit)
{
    ReadLimits limits;
    limits.maxXlsAnswerBytes = 1 << 20;
    const QByteArray text(30000, 'x');
    // The text is 40 × 30000 = 1,200,000 bytes before framing, which is more than the 1,048,576
    // bytes allowed.
    const QByteArray answer = answerOf([&](XlsAnswerWriter &w) {
        for (quint32 row = 0; row < 40; ++row)
            w.text(row, 0, text);
        w.end();
    });
    ASSERT_GT(answer.size(), limits.maxXlsAnswerBytes);
    // The same limit message comes back in 64 KiB pieces and in one feed, so the check does not
    // hang on how the bytes arrive.
    for (qsizetype piece : {qsizetype(65536), answer.size()}) {
        const ReadResult read = parse(answer, limits, piece);
        EXPECT_EQ(read.error, QStringLiteral("工作表的内容太多：超过 1 MB")) << piece;
        EXPECT_EQ(read.sheet.rowCount(), 0);
    }
    // With the limit equal to the answer's exact size the read succeeds, so an answer of exactly
    // maxXlsAnswerBytes is accepted.
    limits.maxXlsAnswerBytes = answer.size();
    EXPECT_TRUE(parse(answer, limits).ok());
}

TEST(XlsAnswer, MalformedAnswersAreRefused)
{
    const auto cell = [](Cell::Kind kind, const QByteArray &value, quint16 column = 0) {
        return frame(quint8(XlsAnswerFrame::Cell), cellHead(0, column, kind) + value);
    };
    // Eight zero bytes are a well-sized number value. A 4-byte value is refused below.
    QByteArray number(8, '\0');
    // A date-time value is 12 bytes: an 8-byte day count, then a 4-byte time at offset 8. Here the
    // day count is INT64_MAX.
    QByteArray badDay(12, '\0');
    qToLittleEndian(qint64(INT64_MAX), badDay.data());
    QByteArray badTime(12, '\0');
    // The day here is a real Julian day, but the time of 86400000 ms is a full 24 hours, one past
    // the day's last millisecond.
    qToLittleEndian(qint64(QDate(2026, 1, 1).toJulianDay()), badTime.data());
    qToLittleEndian(qint32(86400000), badTime.data() + 8);
    QByteArray oversized(4, '\0');
    // Only 64 bytes follow this length, so the answer is refused for its stated length alone. It
    // gets the invalid message, not the incomplete one.
    qToLittleEndian(quint32(XlsAnswerParser::kMaxFrameBytes + 1), oversized.data());
    const struct
    {
        const char *name;
        QByteArray answer;
    } cases[] = {
        {"empty frame", QByteArray(4, '\0') + kEnd},
        {"frame longer than any cell", oversized + QByteArray(64, 'x')},
        {"unknown frame kind", frame(9, {}) + kEnd},
        {"cell without its head", frame(quint8(XlsAnswerFrame::Cell), "ab") + kEnd},
        {"empty cell", cell(Cell::Kind::Empty, {}) + kEnd},
        {"unknown cell kind", cell(Cell::Kind(42), number) + kEnd},
        {"number of 4 bytes", cell(Cell::Kind::Number, QByteArray(4, '\0')) + kEnd},
        {"date of no day", cell(Cell::Kind::DateTime, badDay) + kEnd},
        {"time past the day", cell(Cell::Kind::DateTime, badTime) + kEnd},
        {"column beyond the limit", cell(Cell::Kind::Number, number, 256) + kEnd},
        {"end with a payload", frame(quint8(XlsAnswerFrame::End), "x")},
        {"failure without a message", frame(quint8(XlsAnswerFrame::Failed), {})},
    };
    for (const auto &c : cases) {
        const ReadResult read = parse(c.answer);
        // Every malformed case gives the invalid-answer message, which differs from the
        // incomplete-answer message above.
        EXPECT_EQ(read.error, QStringLiteral("读取程序 xls-reader 的回答无效")) << c.name;
        EXPECT_EQ(read.sheet.rowCount(), 0) << c.name;
    }
}

TEST(XlsAnswer, FailureAndSheetLimitsGiveTheirMessage)
{
    ReadLimits limits;
    // maxRows 2 allows rows 0 and 1. maxCellChars 3 counts characters.
    limits.maxRows = 2;
    limits.maxCellChars = 3;
    const struct
    {
        const char *name;
        std::function<void(XlsAnswerWriter &)> write;
        QString error;
    } cases[] = {
        {"failure after cells",
         [](XlsAnswerWriter &w) {
             w.number(0, 0, 1);
             // The message from fail becomes the read's error word for word, and the number cell
             // written before it is dropped.
             w.fail("读取文件所需的内存超过限制（1024 MB）");
         },
         QStringLiteral("读取文件所需的内存超过限制（1024 MB）")},
        {"row beyond the limit",
         [](XlsAnswerWriter &w) {
             w.number(1, 0, 1);
             // Row 2 is the third row, so it exceeds maxRows 2 even though row 1 fitted.
             w.number(2, 0, 1);
             w.end();
         },
         QStringLiteral("行数太多：最多 2 行")},
        {"text longer than a cell may be",
         [](XlsAnswerWriter &w) {
             // Three characters pass a limit of 3, so the limit counts characters, not UTF-8
             // bytes. The next text has 4 and is refused.
             w.text(0, 0, "长长长");
             // Row 1, column 4 is reported counted from one, as row 2 column 5, together with its
             // length of 4.
             w.text(1, 4, "长长长长");
             w.end();
         },
         QStringLiteral("第 2 行第 5 列的文本太长：4 个字符，最多 3 个")},
    };
    for (const auto &c : cases) {
        const ReadResult read = parse(answerOf(c.write), limits);
        EXPECT_EQ(read.error, c.error) << c.name;
        // Every error leaves the sheet empty, including when cells came before the error.
        EXPECT_EQ(read.sheet.rowCount(), 0) << c.name;
    }
}
