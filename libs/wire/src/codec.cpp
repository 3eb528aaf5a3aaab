#include "wire/codec.h"

#include "wire/big_endian.h"

#include <algorithm>
#include <array>
#include <bit>
#include <concepts>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

namespace qlkb::wire {
namespace {

// What decoding allocates beside the payload for each heap block (a value's text or bytes, a row, the
// list of rows): the array header and the allocator's own bookkeeping, rounded up.
constexpr qint64 kBlockBytes = 32;

// ---------------------------------------------------------------- writing

// The kinds a left-out value may stand for: those whose payload has a byte count.
bool isLeftOutKind(quint8 kind)
{
    return kind >= quint8(Value::Kind::Decimal) && kind <= quint8(Value::Kind::Bytes);
}

class Writer
{
public:
    Writer() { m_out.reserve(64); }

    // One overload per field type; a field of any other type does not compile.
    template <typename T> void put(const T &) = delete;
    void put(quint8 v) { m_out.append(static_cast<char>(v)); }
    void put(quint16 v) { appendBigEndian(m_out, v); }
    void put(quint32 v) { appendBigEndian(m_out, v); }
    void put(quint64 v) { appendBigEndian(m_out, v); }
    void put(qint32 v) { appendBigEndian(m_out, v); }
    void put(qint64 v) { appendBigEndian(m_out, v); }
    void put(double v) { appendBigEndian(m_out, std::bit_cast<quint64>(v)); }
    void put(bool v) { put(quint8(v ? 1 : 0)); }
    void put(const QByteArray &b)
    {
        put(static_cast<quint32>(b.size()));
        m_out.append(b);
    }
    void put(const QString &s) { put(s.toUtf8()); }

    void put(const Value &v)
    {
        put(static_cast<quint8>(v.kind()));
        switch (v.kind()) {
        case Value::Kind::Null:
            break;
        case Value::Kind::Integer:
            put(v.integerValue());
            break;
        case Value::Kind::Float:
            put(v.floatValue());
            break;
        case Value::Kind::Decimal:
        case Value::Kind::DateTime:
        case Value::Kind::Text:
            put(v.textValue());
            break;
        case Value::Kind::Bytes:
            put(v.bytesValue());
            break;
        case Value::Kind::LeftOut:
            put(static_cast<quint8>(v.leftOutKind()));
            put(v.leftOutBytes());
            break;
        }
    }

    void put(const ParamList &list)
    {
        put(static_cast<quint16>(list.size()));
        for (const Param &p : list) {
            put(p.name);
            put(static_cast<quint8>(p.direction));
            put(static_cast<quint8>(p.fieldType));
            put(p.value);
        }
    }

    void put(const ColumnList &list)
    {
        put(static_cast<quint16>(list.size()));
        for (const Column &c : list) {
            put(c.name);
            put(static_cast<quint8>(c.fieldType));
            put(c.size);
        }
    }

    // Writes the fields in order (see Fields).
    template <typename... T> void operator()(const T &...fields) { (put(fields), ...); }

    QByteArray take() { return std::move(m_out); }

private:
    QByteArray m_out;
};

// ---------------------------------------------------------------- reading

// Reads fields from one frame body. The first fault sticks: later reads return defaults and the
// caller checks ok() once at the end.
class Reader
{
public:
    // `data` is not copied: it must outlive the reader.
    Reader(QByteArrayView data, qsizetype offset) : m_data(data), m_pos(offset) {}

    bool ok() const { return m_error.isEmpty(); }
    const QString &error() const { return m_error; }
    bool atEnd() const { return m_pos == m_data.size(); }
    qsizetype remaining() const { return m_data.size() - m_pos; }

    void fail(const QString &why)
    {
        if (m_error.isEmpty())
            m_error = why;
    }

    quint8 u8() { return getBig<quint8>(); }
    quint16 u16() { return getBig<quint16>(); }
    quint32 u32() { return getBig<quint32>(); }
    quint64 u64() { return getBig<quint64>(); }
    qint32 i32() { return static_cast<qint32>(getBig<quint32>()); }
    qint64 i64() { return static_cast<qint64>(getBig<quint64>()); }
    double f64() { return std::bit_cast<double>(getBig<quint64>()); }

    bool boolean()
    {
        const quint8 v = u8();
        if (v > 1)
            fail(QStringLiteral("bad boolean %1").arg(v));
        return v == 1;
    }

    QByteArray bytes() { return field().toByteArray(); }

    QString string() { return text(field()); }

    // Passes over a length-prefixed field without copying it; its length.
    qsizetype skipField() { return field().size(); }

    // The next value. With `above` (the same column's value in the row before) and `aboveRaw` (its
    // bytes), a text value with the same bytes shares the value above instead of being decoded again:
    // a page repeats many texts column by column. `aboveRaw` becomes this value's bytes.
    Value value(const Value *above = nullptr, QByteArrayView *aboveRaw = nullptr)
    {
        const quint8 kind = u8();
        if (!ok())
            return {};
        switch (static_cast<Value::Kind>(kind)) {
        case Value::Kind::Null:
            return {};
        case Value::Kind::Integer:
            return Value::integer(i64());
        case Value::Kind::Float:
            return Value::real(f64());
        case Value::Kind::Decimal:
        case Value::Kind::DateTime:
        case Value::Kind::Text: {
            const QByteArrayView raw = field();
            if (above && above->kind() == static_cast<Value::Kind>(kind) && raw == *aboveRaw)
                return *above;
            if (aboveRaw)
                *aboveRaw = raw;
            return Value::textual(static_cast<Value::Kind>(kind), text(raw));
        }
        case Value::Kind::Bytes:
            return Value::bytes(bytes());
        case Value::Kind::LeftOut: {
            const quint8 leftOutKind = u8();
            const quint64 byteCount = u64();
            if (!isLeftOutKind(leftOutKind))
                fail(QStringLiteral("bad left-out value kind %1").arg(leftOutKind));
            return Value::leftOut(static_cast<Value::Kind>(leftOutKind), byteCount);
        }
        }
        fail(QStringLiteral("unknown value kind %1").arg(kind));
        return {};
    }

    // Counts the values from here to the end of the body without building them, and adds to *payloadBytes
    // what building their text and bytes allocates; fails on a value that is cut short or has an unknown
    // kind. The read position stays where it was.
    qsizetype countValues(qint64 *payloadBytes)
    {
        const char *data = m_data.constData();
        qsizetype pos = m_pos;
        qsizetype count = 0;
        qint64 heap = 0;
        while (ok() && pos < m_data.size()) {
            const auto kind = static_cast<Value::Kind>(static_cast<quint8>(data[pos++]));
            qsizetype payload = 0;
            switch (kind) {
            case Value::Kind::Null:
                break;
            case Value::Kind::Integer:
            case Value::Kind::Float:
                payload = 8;
                break;
            case Value::Kind::Decimal:
            case Value::Kind::DateTime:
            case Value::Kind::Text:
            case Value::Kind::Bytes: {
                if (m_data.size() - pos < 4) {
                    fail(QStringLiteral("frame ends inside a field"));
                    return 0;
                }
                const qsizetype n = qsizetype(readBigEndian<quint32>(data + pos));
                // A UTF-8 byte becomes at most one UTF-16 unit of two bytes.
                heap += kBlockBytes + (kind == Value::Kind::Bytes ? n : 2 * n);
                payload = 4 + n;
                break;
            }
            case Value::Kind::LeftOut:
                if (pos < m_data.size() && !isLeftOutKind(static_cast<quint8>(data[pos]))) {
                    fail(QStringLiteral("bad left-out value kind %1").arg(static_cast<quint8>(data[pos])));
                    return 0;
                }
                payload = kLeftOutValueBytes - 1;
                break;
            default:
                fail(QStringLiteral("unknown value kind %1").arg(quint8(kind)));
                return 0;
            }
            if (m_data.size() - pos < payload) {
                fail(QStringLiteral("frame ends inside a field"));
                return 0;
            }
            pos += payload;
            ++count;
        }
        *payloadBytes += heap;
        return count;
    }

    // One overload per field type, as Writer::put.
    void get(quint8 &v) { v = u8(); }
    void get(quint32 &v) { v = u32(); }
    void get(quint64 &v) { v = u64(); }
    void get(qint32 &v) { v = i32(); }
    void get(qint64 &v) { v = i64(); }
    void get(bool &v) { v = boolean(); }
    void get(QByteArray &v) { v = bytes(); }
    void get(QString &v) { v = string(); }
    void get(ParamList &v) { v = params(); }
    void get(ColumnList &v) { v = columns(); }

    // Reads the fields in order (see Fields).
    template <typename... T> void operator()(T &...fields) { (get(fields), ...); }

    ParamList params()
    {
        const quint16 n = u16();
        ParamList list;
        // Each item takes at least 4 + 1 + 1 + 1 bytes, so a count the frame cannot hold is refused
        // before anything is reserved.
        if (!ok() || n > remaining() / 7) {
            if (ok())
                fail(QStringLiteral("parameter count %1 exceeds the frame").arg(n));
            return list;
        }
        list.reserve(n);
        for (quint16 i = 0; i < n && ok(); ++i) {
            Param p;
            p.name = string();
            const quint8 dir = u8();
            if (dir > static_cast<quint8>(ParamDirection::Result))
                fail(QStringLiteral("bad parameter direction %1").arg(dir));
            p.direction = static_cast<ParamDirection>(dir);
            p.fieldType = static_cast<FieldType>(u8());
            p.value = value();
            list.append(std::move(p));
        }
        return list;
    }

    ColumnList columns()
    {
        const quint16 n = u16();
        ColumnList list;
        if (!ok() || n > remaining() / 9) {
            if (ok())
                fail(QStringLiteral("column count %1 exceeds the frame").arg(n));
            return list;
        }
        list.reserve(n);
        for (quint16 i = 0; i < n && ok(); ++i) {
            Column c;
            c.name = string();
            c.fieldType = static_cast<FieldType>(u8());
            c.size = i32();
            list.append(std::move(c));
        }
        return list;
    }

private:
    // A length-prefixed field, as a view into the frame.
    // A text field's bytes as text; fails the frame when they are not valid UTF-8.
    QString text(QByteArrayView raw)
    {
        if (!ok() || raw.isEmpty())
            return {};
        // Converted first and checked after: every invalid sequence becomes a replacement character, so
        // only text that holds one is checked byte by byte (it may be a valid, sent U+FFFD).
        QString out = QString::fromUtf8(raw);
        if (out.contains(QChar::ReplacementCharacter) && !raw.isValidUtf8()) {
            fail(QStringLiteral("text is not valid UTF-8"));
            return {};
        }
        return out;
    }

    QByteArrayView field()
    {
        const quint32 n = u32();
        if (!ok())
            return {};
        if (n > static_cast<quint64>(remaining())) {
            fail(QStringLiteral("field of %1 bytes runs past the end of the frame").arg(n));
            return {};
        }
        const QByteArrayView out(m_data.constData() + m_pos, qsizetype(n));
        m_pos += n;
        return out;
    }

    template <typename T> T getBig()
    {
        if (!ok())
            return 0;
        if (remaining() < static_cast<qsizetype>(sizeof(T))) {
            fail(QStringLiteral("frame ends inside a field"));
            return 0;
        }
        const T v = readBigEndian<T>(m_data.constData() + m_pos);
        m_pos += static_cast<qsizetype>(sizeof(T));
        return v;
    }

    QByteArrayView m_data;
    qsizetype m_pos;
    QString m_error;
};

// A RowBatch body read as far as is needed to know what building its rows allocates.
struct RowBatchShape
{
    quint32 requestId = 0;
    quint32 rows = 0;
    qsizetype width = 0; // values per row
    qint64 decodedBytes = 0;
};

// Reads the requestId and row count and counts the values behind them; the reader then stands at the
// first value. Rows are not self-describing: the column count follows from the bytes, and the values
// must split evenly into the rows.
RowBatchShape measureRowBatch(Reader &r)
{
    RowBatchShape shape;
    shape.requestId = r.u32();
    shape.rows = r.u32();
    if (!r.ok() || shape.rows == 0)
        return shape;
    qint64 payloadBytes = 0;
    const qsizetype values = r.countValues(&payloadBytes);
    if (!r.ok())
        return shape;
    if (values == 0 || values % shape.rows != 0) {
        r.fail(QStringLiteral("%1 values do not split into %2 rows").arg(values).arg(shape.rows));
        return shape;
    }
    shape.width = values / shape.rows;
    shape.decodedBytes = kBlockBytes + qint64(shape.rows) * (qint64(sizeof(Row)) + kBlockBytes) +
                         qint64(values) * qint64(sizeof(Value)) + payloadBytes;
    return shape;
}

// Builds the rows measured by measureRowBatch, each in place.
RowBatch buildRowBatch(Reader &r, const RowBatchShape &shape)
{
    RowBatch m;
    m.requestId = shape.requestId;
    if (!r.ok() || shape.rows == 0)
        return m;
    const qsizetype width = shape.width;
    m.rows.reserve(shape.rows);
    std::vector<QByteArrayView> rawAbove(
        static_cast<size_t>(width)); // each column's text bytes in the row before
    for (quint32 i = 0; i < shape.rows && r.ok(); ++i) {
        const Row *above = i > 0 ? &m.rows[i - 1] : nullptr;
        Row &row = m.rows.emplace_back();
        row.reserve(width);
        for (qsizetype j = 0; j < width; ++j)
            row.append(r.value(above ? &(*above)[j] : nullptr, &rawAbove[size_t(j)]));
    }
    return m;
}

RowBatch readRowBatch(Reader &r)
{
    const RowBatchShape shape = measureRowBatch(r);
    return buildRowBatch(r, shape);
}

// What building a BlobResult or BlobPiece allocates: its data. Reads the body without copying the data.
qint64 measureBlobAnswer(Reader &r, MessageType type, quint32 *requestId)
{
    *requestId = r.u32();
    if (type == MessageType::BlobResult)
        r.boolean();
    return kBlockBytes + r.skipField();
}

// Each message's fields in wire order, for both directions: `f` is the Writer when a message is encoded
// and the Reader when one is decoded. RowBatch has its own writer and reader: its rows are not
// self-describing.
template <typename T, typename M>
concept Is = std::same_as<std::remove_const_t<T>, M>;

struct Fields
{
    static void of(auto &f, Is<Login> auto &m)
    {
        f(m.applicationName, m.applicationVersion, m.userName, m.password);
    }
    static void of(auto &f, Is<ClientCodedMessage> auto &m) { f(m.id, m.text); }
    static void of(auto &f, Is<Select> auto &m) { f(m.requestId, m.database, m.sql, m.params); }
    static void of(auto &f, Is<Execute> auto &m) { f(m.requestId, m.database, m.sql, m.params); }
    static void of(auto &f, Is<TransactionBegin> auto &m) { f(m.requestId, m.database, m.name); }
    static void of(auto &f, Is<TransactionEnd> auto &m) { f(m.requestId, m.database, m.commit); }
    static void of(auto &f, Is<BlobFetch> auto &m) { f(m.requestId, m.database, m.table, m.field, m.where); }
    static void of(auto &f, Is<AutoIncrementFetch> auto &m) { f(m.requestId, m.database, m.table, m.field); }
    static void of(auto &f, Is<StoredProcedure> auto &m)
    {
        f(m.requestId, m.database, m.name, m.params, m.noResultSet);
    }
    static void of(auto &f, Is<MetaData> auto &m) { f(m.requestId, m.kind, m.database, m.arg1, m.arg2); }
    static void of(auto &f, Is<Provider> auto &m) { f(m.requestId, m.provider, m.params); }
    static void of(auto &f, Is<ProviderParams> auto &m) { f(m.requestId, m.provider); }
    static void of(auto &f, Is<CodedParamList> auto &m) { f(m.requestId, m.id, m.params); }
    static void of(auto &f, Is<LoginVerdict> auto &m) { f(m.accepted, m.text); }
    static void of(auto &f, Is<ServerCodedMessage> auto &m) { f(m.id, m.text); }
    static void of(auto &f, Is<Broadcast> auto &m) { f(m.text); }
    static void of(auto &f, Is<Error> auto &m) { f(m.requestId, m.text); }
    static void of(auto &f, Is<ResultHeader> auto &m) { f(m.requestId, m.columns); }
    static void of(auto &f, Is<ResultEnd> auto &m) { f(m.requestId, m.totalRows, m.params); }
    static void of(auto &f, Is<ExecResult> auto &m) { f(m.requestId, m.ok, m.rowsAffected, m.error); }
    static void of(auto &f, Is<Done> auto &m) { f(m.requestId); }
    static void of(auto &f, Is<BlobResult> auto &m) { f(m.requestId, m.found, m.data); }
    static void of(auto &f, Is<AutoIncrementResult> auto &m) { f(m.requestId, m.found, m.value); }
    static void of(auto &f, Is<BlobPiece> auto &m) { f(m.requestId, m.data); }
};

void writeBody(Writer &w, const auto &m)
{
    Fields::of(w, m);
}

void writeBody(Writer &w, const RowBatch &m)
{
    w(m.requestId, static_cast<quint32>(m.rows.size()));
    for (const Row &row : m.rows)
        for (const Value &v : row)
            w.put(v);
}

template <typename M> Message readBody(Reader &r)
{
    M m;
    Fields::of(r, m);
    return m;
}

template <> Message readBody<RowBatch>(Reader &r)
{
    return readRowBatch(r);
}

// The message table by type byte: the body reader, the name and whether it is a request, for each
// message type; the reader is null for a byte that is no message type.
struct TypeByteEntry
{
    Message (*read)(Reader &) = nullptr;
    const char *name = nullptr;
    bool isRequest = false;
};

constexpr std::array<TypeByteEntry, 256> kByTypeByte = [] {
    std::array<TypeByteEntry, 256> entries{};
    std::apply(
        [&entries]<typename... M>(const MessageRow<M> &...row) {
            ((entries[static_cast<quint8>(row.type)] = {&readBody<M>, row.name, row.isRequest}), ...);
        },
        kMessageTable);
    return entries;
}();

// Two rows with one type code would leave one of them undecodable.
constexpr bool typeCodesAreDistinct()
{
    const std::size_t filled = std::count_if(kByTypeByte.begin(), kByTypeByte.end(),
                                             [](const TypeByteEntry &e) { return e.name != nullptr; });
    return filled == std::tuple_size_v<std::remove_const_t<decltype(kMessageTable)>>;
}
static_assert(typeCodesAreDistinct());

// The table's row of the message m.
template <typename M> constexpr const MessageRow<M> &rowOf(const M &)
{
    return std::get<MessageRow<M>>(kMessageTable);
}

} // namespace

MessageType messageType(const Message &message)
{
    return std::visit([](const auto &m) { return rowOf(m).type; }, message);
}

const char *messageTypeName(MessageType type)
{
    const char *name = kByTypeByte[static_cast<quint8>(type)].name;
    return name ? name : "Unknown";
}

bool isRequest(MessageType type)
{
    return kByTypeByte[static_cast<quint8>(type)].isRequest;
}

QByteArray encodeFrame(const Message &message)
{
    Writer w;
    w.put(quint32(0)); // length, patched below
    w.put(kProtocolVersion);
    std::visit(
        [&w](const auto &m) {
            w.put(static_cast<quint8>(rowOf(m).type));
            writeBody(w, m);
        },
        message);
    QByteArray frame = w.take();
    writeBigEndian(frame, 0, static_cast<quint32>(frame.size() - 4));
    return frame;
}

// ---------------------------------------------------------------- streamed rows

void setRequestId(QByteArray &frame, quint32 requestId)
{
    constexpr qsizetype kRequestIdAt = 6; // after the length, version and type
    if (frame.size() >= kRequestIdAt + 4)
        writeBigEndian(frame, kRequestIdAt, requestId);
}

void RowWriter::null()
{
    m_out.push_back(char(Value::Kind::Null));
}

void RowWriter::integer(qint64 v)
{
    m_out.push_back(char(Value::Kind::Integer));
    appendBigEndian(m_out, v);
}

void RowWriter::real(double v)
{
    m_out.push_back(char(Value::Kind::Float));
    appendBigEndian(m_out, std::bit_cast<quint64>(v));
}

void RowWriter::text(Value::Kind kind, std::string_view utf8)
{
    m_out.push_back(char(kind));
    const QByteArrayView view(utf8.data(), qsizetype(utf8.size()));
    if (view.isValidUtf8()) {
        appendBigEndian(m_out, quint32(utf8.size()));
        m_out.append(utf8);
        return;
    }
    const QByteArray mended = QString::fromUtf8(view).toUtf8();
    appendBigEndian(m_out, quint32(mended.size()));
    m_out.append(mended.constData(), std::size_t(mended.size()));
}

void RowWriter::bytes(const char *data, qsizetype size)
{
    m_out.push_back(char(Value::Kind::Bytes));
    appendBigEndian(m_out, quint32(size));
    m_out.append(data, std::size_t(size));
}

void RowWriter::leftOut(Value::Kind kind, quint64 byteCount)
{
    m_out.push_back(char(Value::Kind::LeftOut));
    m_out.push_back(char(kind));
    appendBigEndian(m_out, byteCount);
}

void RowWriter::value(const Value &v)
{
    switch (v.kind()) {
    case Value::Kind::Null:
        null();
        break;
    case Value::Kind::Integer:
        integer(v.integerValue());
        break;
    case Value::Kind::Float:
        real(v.floatValue());
        break;
    case Value::Kind::Decimal:
    case Value::Kind::DateTime:
    case Value::Kind::Text: {
        const QByteArray utf8 = v.textValue().toUtf8();
        text(v.kind(), std::string_view(utf8.constData(), std::size_t(utf8.size())));
        break;
    }
    case Value::Kind::Bytes:
        bytes(v.bytesValue().constData(), v.bytesValue().size());
        break;
    case Value::Kind::LeftOut:
        leftOut(v.leftOutKind(), v.leftOutBytes());
        break;
    }
}

std::vector<int> leftOutColumns(const std::vector<qsizetype> &encodedSizes, qsizetype maxBytes)
{
    qsizetype total = 0;
    for (qsizetype size : encodedSizes)
        total += size;
    if (total <= maxBytes)
        return {};
    std::vector<int> largestFirst(encodedSizes.size());
    for (size_t i = 0; i < largestFirst.size(); ++i)
        largestFirst[i] = int(i);
    std::stable_sort(largestFirst.begin(), largestFirst.end(), [&encodedSizes](int a, int b) {
        return encodedSizes[size_t(a)] > encodedSizes[size_t(b)];
    });
    std::vector<int> out;
    for (int column : largestFirst) {
        const qsizetype size = encodedSizes[size_t(column)];
        if (total <= maxBytes || size <= kLeftOutValueBytes)
            break;
        total -= size - kLeftOutValueBytes;
        out.push_back(column);
    }
    std::sort(out.begin(), out.end());
    return out;
}

RowBatchBuilder::RowBatchBuilder(quint32 requestId) : m_requestId(requestId)
{
    startBatch();
}

void RowBatchBuilder::startBatch()
{
    m_out.clear();
    m_rows = 0;
    appendBigEndian(m_out, quint32(0)); // length, set by takeFrame
    m_out.append(char(kProtocolVersion));
    m_out.append(char(MessageType::RowBatch));
    appendBigEndian(m_out, m_requestId);
    appendBigEndian(m_out, quint32(0)); // row count, set by takeFrame
}

void RowBatchBuilder::append(const RowWriter &row)
{
    m_out.append(row.m_out.data(), qsizetype(row.m_out.size()));
    ++m_rows;
}

QByteArray RowBatchBuilder::takeFrame()
{
    writeBigEndian(m_out, 0, quint32(m_out.size() - 4));
    writeBigEndian(m_out, kHeaderBytes - 4, quint32(m_rows));
    QByteArray frame = std::exchange(m_out, {});
    startBatch();
    return frame;
}

// ---------------------------------------------------------------- decoding

namespace {
// The table entry of the payload's message type, or nullptr with *error set when the header is not one
// this decoder reads.
const TypeByteEntry *entryOf(QByteArrayView payload, QString *error)
{
    auto failWith = [error](const QString &why) -> const TypeByteEntry * {
        if (error)
            *error = why;
        return nullptr;
    };
    if (payload.size() < 2)
        return failWith(QStringLiteral("frame shorter than its header"));
    if (static_cast<quint8>(payload[0]) != kProtocolVersion)
        return failWith(
            QStringLiteral("unsupported protocol version %1").arg(static_cast<quint8>(payload[0])));
    const quint8 type = static_cast<quint8>(payload[1]);
    const TypeByteEntry &entry = kByTypeByte[type];
    if (!entry.read)
        return failWith(QStringLiteral("unknown message type 0x%1").arg(type, 2, 16, QLatin1Char('0')));
    return &entry;
}

// True when the body was read without a fault and to its end; else sets *error.
bool bodyRead(Reader &r, const TypeByteEntry &entry, QString *error)
{
    if (r.ok() && !r.atEnd())
        r.fail(QStringLiteral("%1 stray bytes after the body").arg(r.remaining()));
    if (r.ok())
        return true;
    if (error)
        *error = QStringLiteral("malformed %1: %2").arg(QLatin1String(entry.name), r.error());
    return false;
}

// decodePayload on a view, so that a frame is decoded where it lies in the stream buffer.
std::optional<Message> decodePayloadView(QByteArrayView payload, QString *error)
{
    const TypeByteEntry *entry = entryOf(payload, error);
    if (!entry)
        return std::nullopt;
    Reader r(payload, 2);
    Message message = entry->read(r);
    if (!bodyRead(r, *entry, error))
        return std::nullopt;
    return message;
}

// decodePayloadView for a receiver with an admission: a RowBatch or BlobResult is measured and checked
// first, and built only when the admission takes it. A row batch is built from its measurement, so its
// values are walked once to count them and once to build them, as without an admission.
std::optional<FrameDecoder::Frame> decodeAdmitted(QByteArrayView payload,
                                                  const FrameDecoder::Admission &admit, QString *error)
{
    const TypeByteEntry *entry = entryOf(payload, error);
    if (!entry)
        return std::nullopt;
    const auto type = static_cast<MessageType>(static_cast<quint8>(payload[1]));
    Reader r(payload, 2);
    if (type == MessageType::RowBatch) {
        const RowBatchShape shape = measureRowBatch(r);
        if (!r.ok()) {
            bodyRead(r, *entry, error);
            return std::nullopt;
        }
        if (!admit(shape.requestId, shape.decodedBytes))
            return RefusedAnswer{type, shape.requestId, shape.decodedBytes};
        RowBatch batch = buildRowBatch(r, shape);
        if (!bodyRead(r, *entry, error))
            return std::nullopt;
        return Message(std::move(batch));
    }
    if (type == MessageType::BlobResult || type == MessageType::BlobPiece) {
        quint32 requestId = 0;
        const qint64 decodedBytes = measureBlobAnswer(r, type, &requestId);
        if (!bodyRead(r, *entry, error))
            return std::nullopt;
        if (!admit(requestId, decodedBytes))
            return RefusedAnswer{type, requestId, decodedBytes};
    }
    std::optional<Message> message = decodePayloadView(payload, error);
    if (!message)
        return std::nullopt;
    return std::move(*message);
}
} // namespace

std::optional<Message> decodePayload(const QByteArray &payload, QString *error)
{
    return decodePayloadView(payload, error);
}

void FrameDecoder::append(const QByteArray &bytes)
{
    if (failed())
        return;
    if (m_offset > 0 && m_offset == m_buffer.size()) {
        m_buffer.clear();
        m_offset = 0;
    }
    m_buffer.append(bytes);
}

std::optional<FrameDecoder::Frame> FrameDecoder::nextFrame()
{
    if (failed() || bufferedBytes() < 4)
        return std::nullopt;
    const quint32 length = readBigEndian<quint32>(m_buffer.constData() + m_offset);
    if (length < 2 || length > kMaxFrameBytes) {
        m_error = QStringLiteral("frame length %1 out of range (2..%2)").arg(length).arg(kMaxFrameBytes);
        return std::nullopt;
    }
    if (bufferedBytes() < 4 + static_cast<qsizetype>(length))
        return std::nullopt;
    const QByteArrayView payload(m_buffer.constData() + m_offset + 4, qsizetype(length));
    QString why;
    std::optional<Frame> frame;
    if (m_admission)
        frame = decodeAdmitted(payload, m_admission, &why);
    else if (std::optional<Message> message = decodePayloadView(payload, &why))
        frame.emplace(std::move(*message));
    if (!frame)
        m_error = why;
    m_offset += 4 + static_cast<qsizetype>(length);
    // Drop consumed bytes once they dominate the buffer, so a long stream does not keep them alive.
    if (m_offset > 64 * 1024 && m_offset * 2 > m_buffer.size()) {
        m_buffer.remove(0, m_offset);
        m_offset = 0;
    }
    return frame;
}

std::optional<Message> FrameDecoder::next()
{
    while (std::optional<Frame> frame = nextFrame())
        if (auto *message = std::get_if<Message>(&*frame))
            return std::move(*message);
    return std::nullopt;
}

} // namespace qlkb::wire
