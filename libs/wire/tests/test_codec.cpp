/*
 * Exercises the wire codec end to end. Messages go through encodeFrame into a FrameDecoder, whole
 * or in chunks, and must come out equal to what went in. Byte layouts are checked against
 * hand-written hex, and malformed frames must fail the stream with an error containing an expected
 * phrase. Other tests pin Value's conversions and equality, which values leftOutColumns leaves out
 * of a too-large row, and that RowWriter plus RowBatchBuilder produce the same bytes as
 * encodeFrame. The last tests install an admission callback, which is asked with a requestId and a
 * decoded-size weight for answer frames and may refuse them, turning each refused frame into a
 * RefusedAnswer.
 */
#include "wire/big_endian.h"
#include "wire/codec.h"
#include "wire/passwords.h"
#include "wire/vocabulary.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>

using namespace qlkb::wire;

namespace {

// Lets expected frames be written field by field as hex strings.
QByteArray hex(const char *text)
{
    return QByteArray::fromHex(text);
}

// One message per Message alternative, with values chosen to stress the codec: non-ASCII names and
// text, quotes, bytes with an embedded NUL and 0xff, every parameter direction, a null, -0.5 and
// qint64's minimum.
std::vector<Message> sampleMessages()
{
    ParamList params{
        {QStringLiteral("id"), ParamDirection::Input, FieldType::Integer, Value::integer(-7)},
        {QStringLiteral("名称"), ParamDirection::InputOutput, FieldType::String,
         Value::text(QStringLiteral("客户 'A'"))},
        {QStringLiteral("n"), ParamDirection::Output, FieldType::Float, Value::null()},
        {QStringLiteral("pic"), ParamDirection::Input, FieldType::Blob,
         Value::bytes(QByteArray("\0\x01\xff", 3))},
        {QStringLiteral("d"), ParamDirection::Result, FieldType::DateTime,
         Value::dateTime("2026-12-12 08:00:00")},
        {QStringLiteral("m"), ParamDirection::Unknown, FieldType::BCD, Value::decimal("1.2346")},
        {QStringLiteral("f"), ParamDirection::Input, FieldType::Float, Value::real(-0.5)},
    };
    ColumnList columns{{QStringLiteral("订单号"), FieldType::String, 50},
                       {QStringLiteral("id"), FieldType::AutoInc, 0}};
    RowBatch batch{9,
                   {{Value::text("甲"), Value::integer(1)},
                    {Value::null(), Value::integer(std::numeric_limits<qint64>::min())}}};
    // The two 70000-byte payloads exceed 65535, so a 16-bit length could not count them; the
    // layout test shows four-byte lengths.
    return {
        Login{kBoardApplication, kBoardVersion, kBoardUser, kBoardPassword},
        ClientCodedMessage{coded_message::kMarqueeText, QStringLiteral("今日 'quoted' 通知")},
        Select{1, "", "select top 10 * from abc order by id", params},
        Execute{2, "Main", "delete from orderform where id=:id", {}},
        TransactionBegin{3, "", "import"},
        TransactionEnd{4, "", true},
        BlobFetch{5, "", "orderform", "图片", "where id=7\r\n"},
        AutoIncrementFetch{6, "", "orderform", "id"},
        StoredProcedure{7, "", "proc;1", params, true},
        MetaData{8, metadata_kind::kFields, "", "orderform", ""},
        Provider{9, "dsp1", {}},
        ProviderParams{9, "CustParamProvider"},
        CodedParamList{9, 7, params},
        LoginVerdict{false, kLoginRefusedText},
        ServerCodedMessage{coded_message::kServerGreeting, coded_message::kServerGreetingText},
        Broadcast{kMarqueeBroadcastPrefix + QStringLiteral("新消息")},
        Error{0, "General Error"},
        ResultHeader{9, columns},
        batch,
        RowBatch{9, {}},
        // Values a row too large for one frame left out, beside values sent as they are.
        RowBatch{9,
                 {{Value::leftOut(Value::Kind::Bytes, 20u << 20), Value::text("甲")},
                  {Value::leftOut(Value::Kind::Text, 0), Value::leftOut(Value::Kind::Decimal, ~quint64(0))}}},
        ResultEnd{9, 2, params},
        ExecResult{10, false, -1, "near \"selct\": syntax error"},
        Done{11},
        BlobResult{12, true, QByteArray(70000, 'x')},
        AutoIncrementResult{13, true, 4242},
        BlobPiece{14, QByteArray(70000, 'p')},
    };
}

// The table's message names, by index of the Message alternative.
std::vector<const char *> alternativeNames()
{
    // std::apply unpacks the table's rows into one pack, so the vector keeps the table's order,
    // which the caller indexes by variant alternative.
    return std::apply([](const auto &...row) { return std::vector<const char *>{row.name...}; },
                      kMessageTable);
}

} // namespace

TEST(WireCodec, EveryMessageSurvivesARoundTrip)
{
    // Records the variant index of every sample, so the loop at the end can name any alternative
    // without one.
    std::set<std::size_t> sampled;
    for (const Message &message : sampleMessages()) {
        sampled.insert(message.index());
        const QByteArray frame = encodeFrame(message);
        // A fresh decoder per message, so bytes left over from one frame cannot leak into the
        // next.
        FrameDecoder decoder;
        decoder.append(frame);
        const std::optional<Message> decoded = decoder.next();
        ASSERT_TRUE(decoded) << messageTypeName(messageType(message)) << ": "
                             << decoder.error().toStdString();
        EXPECT_EQ(*decoded, message) << messageTypeName(messageType(message));
        // Zero buffered bytes shows the decoder consumed exactly the frame, no more and no less.
        EXPECT_EQ(decoder.bufferedBytes(), 0);
    }
    // A message added to the protocol needs a sample above.
    for (std::size_t i = 0; i < std::variant_size_v<Message>; ++i)
        EXPECT_TRUE(sampled.contains(i))
            << "no sample of alternative " << i << " (" << alternativeNames()[i] << ")";
}

TEST(WireCodec, EveryMessageTypeHasItsDocumentedCode)
{
    const std::pair<Message, quint8> cases[] = {
        {Login{}, 0x01},
        {ClientCodedMessage{}, 0x02},
        {Select{}, 0x10},
        {Execute{}, 0x11},
        {TransactionBegin{}, 0x12},
        {TransactionEnd{}, 0x13},
        {BlobFetch{}, 0x14},
        {AutoIncrementFetch{}, 0x15},
        {StoredProcedure{}, 0x16},
        {MetaData{}, 0x17},
        {Provider{}, 0x18},
        {ProviderParams{}, 0x19},
        {CodedParamList{}, 0x1A},
        {LoginVerdict{}, 0x81},
        {ServerCodedMessage{}, 0x82},
        {Broadcast{}, 0x83},
        {Error{}, 0x84},
        {ResultHeader{}, 0x90},
        {RowBatch{}, 0x91},
        {ResultEnd{}, 0x92},
        {ExecResult{}, 0x93},
        {Done{}, 0x94},
        {BlobResult{}, 0x95},
        {AutoIncrementResult{}, 0x96},
        {BlobPiece{}, 0x97},
    };
    for (const auto &[message, code] : cases) {
        const char *name = messageTypeName(messageType(message));
        const QByteArray frame = encodeFrame(message);
        ASSERT_GE(frame.size(), 6) << name;
        // Byte 5 is the type: it follows the four-byte length and the one-byte version.
        EXPECT_EQ(quint8(frame[5]), code) << name;
        EXPECT_EQ(quint8(messageType(message)), code) << name;
        // The requests are the messages a client sends with a requestId.
        const bool carriesRequestId = std::visit(
            [](const auto &m) {
                // The requires expression is true only for alternatives that have a requestId
                // member, e.g. Select{} but not Login{}.
                return requires
                {
                    m.requestId;
                };
            },
            message);
        // A code under 0x80 is not enough on its own; isRequest must also agree with the presence
        // of requestId.
        EXPECT_EQ(isRequest(messageType(message)), code < 0x80 && carriesRequestId) << name;
    }
    // 0x7f lies below 0x80 yet matches no type, so both the name lookup and isRequest take their
    // fallback.
    EXPECT_STREQ(messageTypeName(MessageType{0x7f}), "Unknown");
    EXPECT_FALSE(isRequest(MessageType{0x7f}));
}

TEST(WireCodec, FrameLayoutMatchesTheDocument)
{
    // CodedMessage 88 "A": length 11, version 1, type 0x02, id 88, text of 1 byte.
    EXPECT_EQ(encodeFrame(ClientCodedMessage{88, "A"}), hex("0000000b"
                                                            "01"
                                                            "02"
                                                            "00000058"
                                                            "00000001"
                                                            "41"));
    // A row of one integer and one null.
    EXPECT_EQ(encodeFrame(RowBatch{5, {{Value::integer(1), Value::null()}}}), hex("00000014"
                                                                                  "01"
                                                                                  "91"
                                                                                  "00000005"
                                                                                  "00000001"
                                                                                  "01"
                                                                                  "0000000000000001"
                                                                                  "00"));
    // A row whose bytes value of 20 MiB was left out: kind 7, the kind left out, its byte count.
    EXPECT_EQ(encodeFrame(RowBatch{5, {{Value::leftOut(Value::Kind::Bytes, 20u << 20)}}}),
              hex("00000014"
                  "01"
                  "91"
                  "00000005"
                  "00000001"
                  "07"
                  "06"
                  "0000000001400000"));
    // Length 12 = version 1 + type 1 + requestId 4 + byte count 4 + the two bytes of "AB".
    EXPECT_EQ(encodeFrame(BlobPiece{5, "AB"}), hex("0000000c"
                                                   "01"
                                                   "97"
                                                   "00000005"
                                                   "00000002"
                                                   "4142"));
}

TEST(WireCodec, FloatsKeepTheirBits)
{
    // Value compares floats bitwise, so NaN must match itself and -0.0 must stay apart from 0.0
    // after the trip.
    for (double v : {0.0, -0.0, 1e308, std::numeric_limits<double>::denorm_min(), std::nan("")}) {
        FrameDecoder decoder;
        decoder.append(
            encodeFrame(ResultEnd{1, 0, {{"x", ParamDirection::Output, FieldType::Float, Value::real(v)}}}));
        auto decoded = decoder.next();
        ASSERT_TRUE(decoded);
        EXPECT_EQ(std::get<ResultEnd>(*decoded).params[0].value, Value::real(v));
    }
}

TEST(WireCodec, StreamSplitAnywhereYieldsTheSameMessages)
{
    QByteArray stream;
    const auto messages = sampleMessages();
    for (const Message &m : messages)
        stream += encodeFrame(m);
    // Chunks of 1 and 3 cut through length prefixes and fields, 4096 cuts frames at arbitrary
    // points, and the whole stream puts every frame into one append.
    for (qsizetype chunk : {qsizetype(1), qsizetype(3), qsizetype(4096), stream.size()}) {
        FrameDecoder decoder;
        std::vector<Message> out;
        for (qsizetype pos = 0; pos < stream.size(); pos += chunk) {
            decoder.append(stream.mid(pos, chunk));
            // Drained after every append, since one chunk can complete several frames or none.
            while (auto m = decoder.next())
                out.push_back(*m);
        }
        ASSERT_FALSE(decoder.failed()) << decoder.error().toStdString();
        EXPECT_EQ(out, messages) << "chunk " << chunk;
    }
}

TEST(WireCodec, MalformedFramesFailWithAReason)
{
    // One malformed frame per case, with the phrase its error must contain.
    struct Case
    {
        const char *name;
        QByteArray bytes;
        // Matched as a substring, so the decoder's wording can grow without breaking the test.
        const char *reason;
    };
    // Each hex string is length, version, type, then fields. A length of 1 cannot hold version and
    // type. In "parameter count beyond the frame", a Select announces 0xffff parameters with no
    // bytes left. In "rows that do not split", three values (an integer and two nulls) cannot form
    // two equal rows. In "rows without values", 0xffffffff rows have no values at all. In "bad
    // boolean", the flag byte 02 is neither 0 nor 1.
    const Case cases[] = {
        {"length over the cap",
         hex("01000001"
             "01"
             "02"),
         "out of range"},
        {"length below the header",
         hex("00000001"
             "01"),
         "out of range"},
        {"unknown version",
         hex("00000002"
             "02"
             "02"),
         "version"},
        {"unknown type",
         hex("00000002"
             "01"
             "7f"),
         "unknown message type"},
        {"truncated field",
         hex("00000004"
             "01"
             "02"
             "0000"),
         "ends inside a field"},
        {"string past the end",
         hex("0000000a"
             "01"
             "02"
             "00000058"
             "000000ff"),
         "past the end"},
        {"stray bytes",
         hex("0000000b"
             "01"
             "02"
             "00000058"
             "00000000"
             "41"),
         "stray bytes"},
        {"bad boolean",
         hex("00000007"
             "01"
             "81"
             "02"
             "00000000"),
         "boolean"},
        {"bad UTF-8",
         hex("0000000b"
             "01"
             "02"
             "00000058"
             "00000001"
             "ff"),
         "UTF-8"},
        {"bad value kind",
         hex("0000000b"
             "01"
             "91"
             "00000001"
             "00000001"
             "09"),
         "value kind"},
        {"parameter count beyond the frame",
         hex("00000010"
             "01"
             "10"
             "00000001"
             "00000000"
             "00000000"
             "ffff"),
         "parameter count"},
        {"rows that do not split",
         hex("00000015"
             "01"
             "91"
             "00000001"
             "00000002"
             "01"
             "0000000000000001"
             "00"
             "00"),
         "split"},
        {"rows without values",
         hex("0000000a"
             "01"
             "91"
             "00000001"
             "ffffffff"),
         "split"},
        {"blob shorter than its frame",
         hex("0000000d"
             "01"
             "95"
             "00000001"
             "01"
             "00000001"
             "41"
             "42"),
         "stray bytes"},
        {"blob past the end",
         hex("0000000c"
             "01"
             "95"
             "00000001"
             "01"
             "00000002"
             "41"),
         "past the end"},
        {"left-out value of a kind without a byte count",
         hex("00000014"
             "01"
             "91"
             "00000001"
             "00000001"
             "07"
             "01"
             "0000000000000008"),
         "left-out value kind"},
        {"left-out value cut short",
         hex("0000000f"
             "01"
             "91"
             "00000001"
             "00000001"
             "07"
             "06"
             "000000"),
         "ends inside a field"},
        {"bad direction",
         hex("00000017"
             "01"
             "10"
             "00000001"
             "00000000"
             "00000000"
             "0001"
             "00000000"
             "09"
             "01"
             "00"),
         "direction"},
    };
    // A receiver that refuses every answer unbuilt still fails the stream on a malformed one.
    for (const bool refuseAnswers : {false, true}) {
        for (const Case &c : cases) {
            FrameDecoder decoder;
            if (refuseAnswers)
                decoder.setAdmission([](quint32, qint64) { return false; });
            decoder.append(c.bytes);
            // nextFrame rather than next, so a refused frame would also show up here.
            EXPECT_FALSE(decoder.nextFrame()) << c.name << (refuseAnswers ? " (refused)" : "");
            EXPECT_TRUE(decoder.failed()) << c.name;
            EXPECT_TRUE(decoder.error().contains(QLatin1String(c.reason)))
                << c.name << ": " << decoder.error().toStdString();
            // A failed stream stays failed, also for good frames that follow.
            decoder.append(encodeFrame(Done{1}));
            EXPECT_FALSE(decoder.next()) << c.name;
        }
    }
}

TEST(WireCodec, OversizedLengthFailsBeforeTheBodyArrives)
{
    FrameDecoder decoder;
    // Only the four length bytes arrive; 0x7fffffff is over the cap, so the decoder fails at once
    // instead of waiting for about 2 GiB of body.
    decoder.append(hex("7fffffff"));
    EXPECT_FALSE(decoder.next());
    EXPECT_TRUE(decoder.failed());
}

TEST(WireCodec, FrameAtTheCapIsAccepted)
{
    // A blob result whose frame is exactly kMaxFrameBytes long.
    const qsizetype overhead = 2 + 4 + 1 + 4;
    // The overhead is version and type 2, requestId 4, flag 1, data length 4; the data fills the
    // rest, so the length field equals kMaxFrameBytes exactly.
    const QByteArray frame = encodeFrame(BlobResult{1, true, QByteArray(kMaxFrameBytes - overhead, 'b')});
    // Plus four for the length prefix, which the length does not count.
    ASSERT_EQ(frame.size(), qsizetype(kMaxFrameBytes) + 4);
    FrameDecoder decoder;
    decoder.append(frame);
    auto m = decoder.next();
    ASSERT_TRUE(m) << decoder.error().toStdString();
    EXPECT_EQ(std::get<BlobResult>(*m).data.size(), kMaxFrameBytes - overhead);

    QByteArray over = frame;
    // Raising only the length to one over the cap must fail, so the cap is inclusive.
    writeBigEndian(over, 0, kMaxFrameBytes + 1);
    FrameDecoder second;
    second.append(over);
    EXPECT_FALSE(second.next());
    EXPECT_TRUE(second.failed());
}

TEST(WireValue, ConversionsGiveNaturalForms)
{
    EXPECT_EQ(Value::decimal("12.50").toDouble(), 12.5);
    // Spaces are trimmed before parsing, so " 42 " reads as 42.
    EXPECT_EQ(Value::text(" 42 ").toInteger(), 42);
    EXPECT_EQ(Value::integer(-1).toString(), "-1");
    EXPECT_EQ(Value::text("图").toBytes(), QString("图").toUtf8());
    EXPECT_TRUE(Value::null().toString().isEmpty());
    EXPECT_FALSE(Value::text("") == Value::null());
    // A left-out value has no content: it prints and converts to empty, and equality compares only
    // its kind and byte count.
    const Value leftOut = Value::leftOut(Value::Kind::Text, 17);
    EXPECT_TRUE(leftOut.isLeftOut());
    EXPECT_TRUE(leftOut.toString().isEmpty());
    EXPECT_TRUE(leftOut.toBytes().isEmpty());
    EXPECT_EQ(leftOut, Value::leftOut(Value::Kind::Text, 17));
    EXPECT_FALSE(leftOut == Value::leftOut(Value::Kind::Bytes, 17));
    EXPECT_FALSE(leftOut == Value::leftOut(Value::Kind::Text, 18));
}

// Which values a row too large for one frame leaves out: the largest first until it fits, never one so
// small that leaving it out does not help.
TEST(WireLeftOutColumns, TheLargestGoUntilTheRowFits)
{
    struct Case
    {
        const char *name;
        std::vector<qsizetype> sizes;
        qsizetype maxBytes;
        std::vector<int> leftOut;
    };
    // The row's size is the sum of its sizes. In "two are needed", 1609 exceeds 400; index 2 (800)
    // goes, then index 0 (500), and indices come back ascending. The layout test shows a left-out
    // value takes ten bytes on the wire, and three ten-byte values over a limit of 20 stay.
    const Case cases[] = {
        {"fits as it is", {9, 100, 1}, 200, {}},
        {"fits exactly", {9, 100, 1}, 110, {}},
        {"one large value", {9, 1000, 1, 50}, 100, {1}},
        {"the largest before the first", {500, 9, 800, 300}, 900, {2}},
        {"two are needed", {500, 9, 800, 300}, 400, {0, 2}},
        {"equal sizes: the leftmost first", {9, 400, 400, 400}, 900, {1}},
        {"left out as far as it helps", {9, 40, 40}, 20, {1, 2}},
        {"values of a left-out value's size stay", {10, 10, 10}, 20, {}},
        {"an empty row", {}, 0, {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(leftOutColumns(c.sizes, c.maxBytes), c.leftOut) << c.name;
}

// Rows streamed through RowWriter/RowBatchBuilder must be the very bytes encodeFrame gives for the same
// RowBatch, batch after batch, since clients decode them with the one decoder.
TEST(WireRowBatchBuilder, FramesEqualEncodedRowBatches)
{
    // Both rows span every value kind; the second adds edge values: empty text, qint64's minimum,
    // -0.0, "0" and empty bytes.
    const QList<Row> rows{
        {Value::null(), Value::integer(-1), Value::real(2.5), Value::decimal("1234.5600"),
         Value::dateTime("2026-12-12 08:00:00"), Value::text(QStringLiteral("客户 'A'")),
         Value::bytes(QByteArray("\0\x01\xff", 3))},
        {Value::text({}), Value::integer(std::numeric_limits<qint64>::min()), Value::real(-0.0),
         Value::decimal("0"), Value::null(), Value::text(QStringLiteral("甲乙")), Value::bytes({})},
    };
    RowBatchBuilder builder(77);
    // An untouched builder already yields a valid empty batch frame.
    EXPECT_EQ(builder.takeFrame(), encodeFrame(RowBatch{77, {}}));
    RowWriter writer;
    for (const Row &row : rows) {
        // The writer keeps its values after append, as the final append below relies on, so each
        // row starts with clear().
        writer.clear();
        for (const Value &v : row)
            writer.value(v);
        builder.append(writer);
    }
    EXPECT_EQ(builder.rowCount(), 2);
    EXPECT_EQ(builder.takeFrame(), encodeFrame(RowBatch{77, rows}));
    // The builder starts over after a frame is taken.
    builder.append(writer);
    // After takeFrame, re-appending the unchanged writer gives a batch of that one row and none of
    // the earlier ones.
    EXPECT_EQ(builder.takeFrame(), encodeFrame(RowBatch{77, {rows.last()}}));
}

TEST(WireRowBatchBuilder, InvalidUtf8TextIsCarriedAsReplacementCharacters)
{
    RowWriter writer;
    // The literal is split because a hex escape takes every following hex digit: "\xffb" would be
    // one escape. The length 3 keeps the view to a, 0xff, b.
    writer.text(Value::Kind::Text, std::string_view("a\xff"
                                                    "b",
                                                    3));
    RowBatchBuilder builder(1);
    builder.append(writer);
    FrameDecoder decoder;
    decoder.append(builder.takeFrame());
    const std::optional<Message> message = decoder.next();
    ASSERT_TRUE(message.has_value()) << decoder.error().toStdString();
    const auto &batch = std::get<RowBatch>(*message);
    ASSERT_EQ(batch.rows.size(), 1);
    // The builder replaces the bad byte with U+FFFD, so the frame passes the decoder's strict
    // UTF-8 check instead of failing the stream.
    EXPECT_EQ(batch.rows[0][0], Value::text(QStringLiteral("a\uFFFDb")));
}

// Texts repeated column by column are shared while decoding; what comes out must still be what was sent,
// kind included, whatever stood above.
TEST(WireCodec, RepeatedTextsDecodeAsTheyWereSent)
{
    // Same characters under changed kinds (text and decimal "12.5", decimal and datetime "7"),
    // text alternating with null and integer, and empty text beside null. Sharing that kept an
    // earlier value's kind or missed a change would show.
    const QList<Row> rows{
        {Value::text("12.5"), Value::decimal("7"), Value::text("甲"), Value::null(), Value::text("")},
        {Value::decimal("12.5"), Value::decimal("7"), Value::text("甲"), Value::text("甲"), Value::text("")},
        {Value::text("12.5"), Value::dateTime("7"), Value::text("乙"), Value::integer(3), Value::null()},
        {Value::text("12.5"), Value::decimal("7"), Value::text("甲"), Value::text("甲"), Value::text("x")},
    };
    RowBatchBuilder builder(3);
    RowWriter row;
    for (const Row &values : rows) {
        row.clear();
        for (const Value &v : values)
            row.value(v);
        builder.append(row);
    }
    FrameDecoder decoder;
    decoder.append(builder.takeFrame());
    const std::optional<Message> message = decoder.next();
    ASSERT_TRUE(message) << decoder.error().toStdString();
    const QList<Row> &decoded = std::get<RowBatch>(*message).rows;
    ASSERT_EQ(decoded.size(), rows.size());
    for (qsizetype i = 0; i < rows.size(); ++i)
        for (qsizetype j = 0; j < rows[i].size(); ++j) {
            EXPECT_EQ(decoded[i][j], rows[i][j]) << "row " << i << " column " << j;
            // operator== already checks kinds; a separate kind() check reports a kind mismatch on
            // its own line.
            EXPECT_EQ(decoded[i][j].kind(), rows[i][j].kind()) << "row " << i << " column " << j;
        }
}

// Text is checked as strictly as it is converted: a sent U+FFFD is text like any other, every malformed
// sequence fails the frame, also next to a U+FFFD or at the very end.
TEST(WireCodec, TextIsRefusedExactlyWhenItIsNotUtf8)
{
    struct Case
    {
        const char *name;
        QByteArray utf8;
        bool valid;
    };
    const Case cases[] = {
        {"replacement character sent", hex("efbfbd"), true},
        {"replacement character among text", hex("61efbfbde794b2"), true},
        {"leading byte order mark", hex("efbbbf61"), true},
        {"lone byte after a replacement character", hex("efbfbdff"), false},
        {"sequence cut at the end", hex("61e794"), false},
        {"overlong form", hex("c080"), false},
        {"surrogate half", hex("eda080"), false},
        {"beyond U+10FFFF", hex("f4908080"), false},
    };
    for (const Case &c : cases) {
        // The length starts as a zero placeholder and is patched once the body is complete. Type
        // 0x83 is a Broadcast, whose string is the only field.
        QByteArray frame = hex("00000000"
                               "01"
                               "83");
        appendBigEndian(frame, quint32(c.utf8.size()));
        frame.append(c.utf8);
        // The length excludes its own four bytes.
        writeBigEndian(frame, 0, quint32(frame.size() - 4));
        FrameDecoder decoder;
        decoder.append(frame);
        const std::optional<Message> message = decoder.next();
        EXPECT_EQ(message.has_value(), c.valid) << c.name << ": " << decoder.error().toStdString();
        if (c.valid && message) {
            EXPECT_EQ(std::get<Broadcast>(*message).text, QString::fromUtf8(c.utf8)) << c.name;
        }
        if (!c.valid) {
            EXPECT_TRUE(decoder.error().contains(QLatin1String("UTF-8"))) << c.name;
        }
    }
}

namespace {

// Cheap on the wire at one byte per null, yet each null is a whole Value once decoded.
QList<Row> nullRows(int rows, int width)
{
    return QList<Row>(rows, Row(width, Value::null()));
}

// A lower bound of the memory a decoded answer holds: its rows and values, text as UTF-16, bytes as they are.
qint64 heldBytes(const Message &message)
{
    // Only BlobResult and RowBatch messages are passed in; std::get throws for any other
    // alternative.
    if (const auto *blob = std::get_if<BlobResult>(&message))
        return blob->data.size();
    qint64 held = 0;
    for (const Row &row : std::get<RowBatch>(message).rows) {
        held += qint64(sizeof(Row));
        for (const Value &v : row)
            held += qint64(sizeof(Value)) + v.textValue().size() * 2 + v.bytesValue().size();
    }
    return held;
}

} // namespace

// An answer is weighed by what it takes once decoded, not by its bytes on the wire: a null is one byte on
// the wire and a whole Value in memory. Text is weighed at two bytes per UTF-8 byte, so the bound stays
// within a few times the real size.
TEST(WireCodec, AdmissionWeighsAnswersByTheirDecodedSize)
{
    const std::pair<const char *, Message> cases[] = {
        {"nulls in one row", RowBatch{1, nullRows(1, 1000)}},
        {"one null per row", RowBatch{1, nullRows(1000, 1)}},
        {"ASCII text", RowBatch{1, {Row(10, Value::text(QString(1000, u'a')))}}},
        {"Chinese text", RowBatch{1, {{Value::text(QString(1000, u'甲')), Value::integer(1)}}}},
        {"bytes", RowBatch{1, {{Value::bytes(QByteArray(10000, 'b'))}}}},
        {"no rows", RowBatch{1, {}}},
        {"blob", BlobResult{1, true, QByteArray(100000, 'b')}},
    };
    for (const auto &[name, message] : cases) {
        FrameDecoder decoder;
        std::vector<std::pair<quint32, qint64>> asked;
        // Records every call and admits everything, so the decoded message can still be compared.
        decoder.setAdmission([&asked](quint32 id, qint64 decodedBytes) {
            asked.emplace_back(id, decodedBytes);
            return true;
        });
        decoder.append(encodeFrame(message));
        const std::optional<Message> decoded = decoder.next();
        ASSERT_TRUE(decoded) << name << ": " << decoder.error().toStdString();
        EXPECT_EQ(*decoded, message) << name;
        // One call per answer frame, carrying the frame's requestId.
        ASSERT_EQ(asked.size(), 1u) << name;
        EXPECT_EQ(asked[0].first, 1u) << name;
        const qint64 held = heldBytes(*decoded);
        EXPECT_GE(asked[0].second, held) << name;
        // The upper bound leaves room for fixed per-batch, per-row and per-value weights and the
        // UTF-8 estimate. A Chinese character is 3 UTF-8 bytes weighed as 6 against the 2 it holds
        // as UTF-16.
        EXPECT_LE(asked[0].second, 3 * held + 128) << name;
    }
}

// The weights the protocol document gives for a 64-bit client.
TEST(WireCodec, AnswerWeightsMatchTheDocument)
{
    // Row and Value sizes follow pointer width, so these fixed weights hold only on 64-bit builds.
    if constexpr (sizeof(void *) != 8)
        GTEST_SKIP() << "the document gives the weights of the 64-bit client";
    // The weights are 32 per batch or blob frame, 56 per row and 72 per value; text and bytes add
    // 32 plus content, text at two per UTF-8 byte. The third case sums 32 + 112 + 432 + 38 + 70 +
    // 34 = 718.
    const std::pair<Message, qint64> cases[] = {
        {RowBatch{1, {}}, 0},
        // A batch, a row and a value.
        {RowBatch{1, {{Value::null()}}}, 32 + 56 + 72},
        // Two rows of an integer and a text of 3 UTF-8 bytes, a datetime of 19 and bytes of 2.
        {RowBatch{1,
                  {{Value::integer(1), Value::text("甲"), Value::dateTime("2026-12-12 08:00:00")},
                   {Value::integer(2), Value::bytes("ab"), Value::null()}}},
         32 + 2 * 56 + 6 * 72 + (32 + 2 * 3) + (32 + 2 * 19) + (32 + 2)},
        {BlobResult{1, true, QByteArray(1000, 'b')}, 32 + 1000},
        {BlobPiece{1, QByteArray(1000, 'b')}, 32 + 1000},
        // A left-out value holds nothing beside itself, however large the value it stands for.
        {RowBatch{1, {{Value::leftOut(Value::Kind::Bytes, 1u << 30)}}}, 32 + 56 + 72},
    };
    for (const auto &[message, weight] : cases) {
        FrameDecoder decoder;
        // Starts at -1 so an admission that is never called shows as a mismatch.
        qint64 told = -1;
        decoder.setAdmission([&told](quint32, qint64 decodedBytes) {
            told = decodedBytes;
            return true;
        });
        decoder.append(encodeFrame(message));
        ASSERT_TRUE(decoder.next()) << decoder.error().toStdString();
        EXPECT_EQ(told, weight) << messageTypeName(messageType(message));
    }
}

// Requests are answered in order, so an answer is refused frame by frame: the refused frames come out as
// such where they stood, everything around them as sent, and the admission is asked about answers only.
TEST(WireCodec, RefusedAnswersArePassedOverWhereTheyStand)
{
    // Request 1 gets a header, a batch and a blob, request 2 a header and a batch, and Done closes
    // request 3.
    const std::vector<Message> sent{
        ResultHeader{1, {{"n", FieldType::Integer, 0}}},
        RowBatch{1, nullRows(3, 2)},
        BlobResult{1, true, QByteArray(5, 'b')},
        ResultHeader{2, {{"n", FieldType::Integer, 0}}},
        RowBatch{2, {{Value::integer(7)}}},
        Done{3},
    };
    QByteArray stream;
    for (const Message &m : sent)
        stream += encodeFrame(m);
    for (qsizetype chunk : {qsizetype(1), stream.size()}) {
        FrameDecoder decoder;
        std::vector<quint32> asked;
        decoder.setAdmission([&asked](quint32 id, qint64) {
            asked.push_back(id);
            return id != 1;
        });
        std::vector<FrameDecoder::Frame> out;
        for (qsizetype pos = 0; pos < stream.size(); pos += chunk) {
            decoder.append(stream.mid(pos, chunk));
            while (auto frame = decoder.nextFrame())
                out.push_back(*frame);
        }
        ASSERT_FALSE(decoder.failed()) << decoder.error().toStdString();
        // Refused frames keep their place, so the count matches what was sent.
        ASSERT_EQ(out.size(), sent.size()) << "chunk " << chunk;
        EXPECT_EQ(out[0], FrameDecoder::Frame(sent[0]));
        const auto *batch = std::get_if<RefusedAnswer>(&out[1]);
        ASSERT_TRUE(batch) << "chunk " << chunk;
        EXPECT_EQ(batch->type, MessageType::RowBatch);
        EXPECT_EQ(batch->requestId, 1u);
        // Three rows of two nulls weigh at least six Values, even when refused.
        EXPECT_GE(batch->decodedBytes, 6 * qint64(sizeof(Value)));
        const auto *blob = std::get_if<RefusedAnswer>(&out[2]);
        ASSERT_TRUE(blob) << "chunk " << chunk;
        EXPECT_EQ(blob->type, MessageType::BlobResult);
        EXPECT_EQ(blob->requestId, 1u);
        for (std::size_t i = 3; i < sent.size(); ++i)
            EXPECT_EQ(out[i], FrameDecoder::Frame(sent[i])) << "frame " << i << ", chunk " << chunk;
        // Headers and Done are not weighed: only request 1's batch and blob and request 2's batch
        // reach the admission.
        EXPECT_EQ(asked, (std::vector<quint32>{1, 1, 2}));
    }

    // next() gives the messages alone.
    FrameDecoder decoder;
    decoder.setAdmission([](quint32 id, qint64) { return id != 1; });
    decoder.append(stream);
    std::vector<Message> messages;
    while (auto m = decoder.next())
        messages.push_back(*m);
    // next() drops RefusedAnswer frames, leaving both headers, request 2's batch and Done.
    EXPECT_EQ(messages, (std::vector<Message>{sent[0], sent[3], sent[4], sent[5]}));
}
