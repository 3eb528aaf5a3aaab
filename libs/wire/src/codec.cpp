#include "wire/codec.h"

#include <QtEndian>

#include <bit>
#include <cstring>
#include <string_view>
#include <type_traits>
#include <utility>

namespace qlkb::wire {
namespace {

// ---------------------------------------------------------------- writing

class Writer
{
public:
    Writer() { m_out.reserve(64); }

    void u8(quint8 v) { m_out.append(static_cast<char>(v)); }
    void u16(quint16 v) { putBig(v); }
    void u32(quint32 v) { putBig(v); }
    void u64(quint64 v) { putBig(v); }
    void i32(qint32 v) { putBig(static_cast<quint32>(v)); }
    void i64(qint64 v) { putBig(static_cast<quint64>(v)); }
    void f64(double v) { putBig(std::bit_cast<quint64>(v)); }
    void boolean(bool v) { u8(v ? 1 : 0); }
    void bytes(const QByteArray &b)
    {
        u32(static_cast<quint32>(b.size()));
        m_out.append(b);
    }
    void string(const QString &s) { bytes(s.toUtf8()); }

    void value(const Value &v)
    {
        u8(static_cast<quint8>(v.kind()));
        switch (v.kind()) {
        case Value::Kind::Null:
            break;
        case Value::Kind::Integer:
            i64(v.integerValue());
            break;
        case Value::Kind::Float:
            f64(v.floatValue());
            break;
        case Value::Kind::Decimal:
        case Value::Kind::DateTime:
        case Value::Kind::Text:
            string(v.textValue());
            break;
        case Value::Kind::Bytes:
            bytes(v.bytesValue());
            break;
        }
    }

    void params(const ParamList &list)
    {
        u16(static_cast<quint16>(list.size()));
        for (const Param &p : list) {
            string(p.name);
            u8(static_cast<quint8>(p.direction));
            u8(p.fieldType);
            value(p.value);
        }
    }

    void columns(const ColumnList &list)
    {
        u16(static_cast<quint16>(list.size()));
        for (const Column &c : list) {
            string(c.name);
            u8(c.fieldType);
            i32(c.size);
        }
    }

    QByteArray take() { return std::move(m_out); }

private:
    template <typename T> void putBig(T v)
    {
        static_assert(std::is_unsigned_v<T>);
        char buf[sizeof(T)];
        for (std::size_t i = 0; i < sizeof(T); ++i)
            buf[i] = static_cast<char>((v >> (8 * (sizeof(T) - 1 - i))) & 0xFF);
        m_out.append(buf, sizeof(T));
    }

    QByteArray m_out;
};

struct EncodeBody
{
    Writer &w;
    void operator()(const Login &m)
    {
        w.string(m.applicationName);
        w.string(m.applicationVersion);
        w.string(m.userName);
        w.string(m.password);
    }
    void operator()(const ClientCodedMessage &m)
    {
        w.i32(m.id);
        w.string(m.text);
    }
    void operator()(const Select &m)
    {
        w.u32(m.requestId);
        w.string(m.database);
        w.string(m.sql);
        w.params(m.params);
    }
    void operator()(const Execute &m)
    {
        w.u32(m.requestId);
        w.string(m.database);
        w.string(m.sql);
        w.params(m.params);
    }
    void operator()(const TransactionBegin &m)
    {
        w.u32(m.requestId);
        w.string(m.database);
        w.string(m.name);
    }
    void operator()(const TransactionEnd &m)
    {
        w.u32(m.requestId);
        w.string(m.database);
        w.boolean(m.commit);
    }
    void operator()(const BlobFetch &m)
    {
        w.u32(m.requestId);
        w.string(m.database);
        w.string(m.table);
        w.string(m.field);
        w.string(m.where);
    }
    void operator()(const AutoIncrementFetch &m)
    {
        w.u32(m.requestId);
        w.string(m.database);
        w.string(m.table);
        w.string(m.field);
    }
    void operator()(const StoredProcedure &m)
    {
        w.u32(m.requestId);
        w.string(m.database);
        w.string(m.name);
        w.params(m.params);
        w.boolean(m.noResultSet);
    }
    void operator()(const MetaData &m)
    {
        w.u32(m.requestId);
        w.u8(m.kind);
        w.string(m.database);
        w.string(m.arg1);
        w.string(m.arg2);
    }
    void operator()(const Provider &m)
    {
        w.u32(m.requestId);
        w.string(m.provider);
        w.params(m.params);
    }
    void operator()(const LoginVerdict &m)
    {
        w.boolean(m.accepted);
        w.string(m.text);
    }
    void operator()(const ServerCodedMessage &m)
    {
        w.i32(m.id);
        w.string(m.text);
    }
    void operator()(const Broadcast &m) { w.string(m.text); }
    void operator()(const Error &m)
    {
        w.u32(m.requestId);
        w.string(m.text);
    }
    void operator()(const ResultHeader &m)
    {
        w.u32(m.requestId);
        w.columns(m.columns);
    }
    void operator()(const RowBatch &m)
    {
        w.u32(m.requestId);
        w.u32(static_cast<quint32>(m.rows.size()));
        for (const Row &row : m.rows)
            for (const Value &v : row)
                w.value(v);
    }
    void operator()(const ResultEnd &m)
    {
        w.u32(m.requestId);
        w.u64(m.totalRows);
        w.params(m.params);
    }
    void operator()(const ExecResult &m)
    {
        w.u32(m.requestId);
        w.boolean(m.ok);
        w.i64(m.rowsAffected);
        w.string(m.error);
    }
    void operator()(const Done &m) { w.u32(m.requestId); }
    void operator()(const BlobResult &m)
    {
        w.u32(m.requestId);
        w.boolean(m.found);
        w.bytes(m.data);
    }
    void operator()(const AutoIncrementResult &m)
    {
        w.u32(m.requestId);
        w.boolean(m.found);
        w.i64(m.value);
    }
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
        }
        fail(QStringLiteral("unknown value kind %1").arg(kind));
        return {};
    }

    // Counts the values from here to the end of the body without building them; fails on a value that
    // is cut short or has an unknown kind. The read position stays where it was.
    qsizetype countValues()
    {
        const char *data = m_data.constData();
        qsizetype pos = m_pos;
        qsizetype count = 0;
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
            case Value::Kind::Bytes:
                if (m_data.size() - pos < 4) {
                    fail(QStringLiteral("frame ends inside a field"));
                    return 0;
                }
                payload = 4 + qsizetype(qFromBigEndian<quint32>(data + pos));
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
        return count;
    }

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
            p.fieldType = u8();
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
            c.fieldType = u8();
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
        const T v = qFromBigEndian<T>(m_data.constData() + m_pos);
        m_pos += static_cast<qsizetype>(sizeof(T));
        return v;
    }

    QByteArrayView m_data;
    qsizetype m_pos;
    QString m_error;
};

RowBatch readRowBatch(Reader &r)
{
    RowBatch m;
    m.requestId = r.u32();
    const quint32 rowCount = r.u32();
    if (!r.ok())
        return m;
    if (rowCount == 0)
        return m;
    // Rows are not self-describing: the column count follows from the bytes. The values are counted
    // first (without building them), the count must split evenly into rowCount rows, and then each row
    // is built in place.
    const qsizetype values = r.countValues();
    if (!r.ok())
        return m;
    if (values == 0 || values % rowCount != 0) {
        r.fail(QStringLiteral("%1 values do not split into %2 rows").arg(values).arg(rowCount));
        return m;
    }
    const qsizetype width = values / rowCount;
    m.rows.reserve(rowCount);
    std::vector<QByteArrayView> rawAbove(
        static_cast<size_t>(width)); // each column's text bytes in the row before
    for (quint32 i = 0; i < rowCount && r.ok(); ++i) {
        const Row *above = i > 0 ? &m.rows[i - 1] : nullptr;
        Row &row = m.rows.emplace_back();
        row.reserve(width);
        for (qsizetype j = 0; j < width; ++j)
            row.append(r.value(above ? &(*above)[j] : nullptr, &rawAbove[size_t(j)]));
    }
    return m;
}

std::optional<Message> readBody(MessageType type, Reader &r)
{
    switch (type) {
    case MessageType::Login: {
        Login m;
        m.applicationName = r.string();
        m.applicationVersion = r.string();
        m.userName = r.string();
        m.password = r.string();
        return m;
    }
    case MessageType::ClientCodedMessage: {
        ClientCodedMessage m;
        m.id = r.i32();
        m.text = r.string();
        return m;
    }
    case MessageType::Select: {
        Select m;
        m.requestId = r.u32();
        m.database = r.string();
        m.sql = r.string();
        m.params = r.params();
        return m;
    }
    case MessageType::Execute: {
        Execute m;
        m.requestId = r.u32();
        m.database = r.string();
        m.sql = r.string();
        m.params = r.params();
        return m;
    }
    case MessageType::TransactionBegin: {
        TransactionBegin m;
        m.requestId = r.u32();
        m.database = r.string();
        m.name = r.string();
        return m;
    }
    case MessageType::TransactionEnd: {
        TransactionEnd m;
        m.requestId = r.u32();
        m.database = r.string();
        m.commit = r.boolean();
        return m;
    }
    case MessageType::BlobFetch: {
        BlobFetch m;
        m.requestId = r.u32();
        m.database = r.string();
        m.table = r.string();
        m.field = r.string();
        m.where = r.string();
        return m;
    }
    case MessageType::AutoIncrementFetch: {
        AutoIncrementFetch m;
        m.requestId = r.u32();
        m.database = r.string();
        m.table = r.string();
        m.field = r.string();
        return m;
    }
    case MessageType::StoredProcedure: {
        StoredProcedure m;
        m.requestId = r.u32();
        m.database = r.string();
        m.name = r.string();
        m.params = r.params();
        m.noResultSet = r.boolean();
        return m;
    }
    case MessageType::MetaData: {
        MetaData m;
        m.requestId = r.u32();
        m.kind = r.u8();
        m.database = r.string();
        m.arg1 = r.string();
        m.arg2 = r.string();
        return m;
    }
    case MessageType::Provider: {
        Provider m;
        m.requestId = r.u32();
        m.provider = r.string();
        m.params = r.params();
        return m;
    }
    case MessageType::LoginVerdict: {
        LoginVerdict m;
        m.accepted = r.boolean();
        m.text = r.string();
        return m;
    }
    case MessageType::ServerCodedMessage: {
        ServerCodedMessage m;
        m.id = r.i32();
        m.text = r.string();
        return m;
    }
    case MessageType::Broadcast:
        return Broadcast{r.string()};
    case MessageType::Error: {
        Error m;
        m.requestId = r.u32();
        m.text = r.string();
        return m;
    }
    case MessageType::ResultHeader: {
        ResultHeader m;
        m.requestId = r.u32();
        m.columns = r.columns();
        return m;
    }
    case MessageType::RowBatch:
        return readRowBatch(r);
    case MessageType::ResultEnd: {
        ResultEnd m;
        m.requestId = r.u32();
        m.totalRows = r.u64();
        m.params = r.params();
        return m;
    }
    case MessageType::ExecResult: {
        ExecResult m;
        m.requestId = r.u32();
        m.ok = r.boolean();
        m.rowsAffected = r.i64();
        m.error = r.string();
        return m;
    }
    case MessageType::Done:
        return Done{r.u32()};
    case MessageType::BlobResult: {
        BlobResult m;
        m.requestId = r.u32();
        m.found = r.boolean();
        m.data = r.bytes();
        return m;
    }
    case MessageType::AutoIncrementResult: {
        AutoIncrementResult m;
        m.requestId = r.u32();
        m.found = r.boolean();
        m.value = r.i64();
        return m;
    }
    }
    return std::nullopt;
}

quint32 readPrefix(const char *p)
{
    return (static_cast<quint32>(static_cast<quint8>(p[0])) << 24) |
           (static_cast<quint32>(static_cast<quint8>(p[1])) << 16) |
           (static_cast<quint32>(static_cast<quint8>(p[2])) << 8) |
           static_cast<quint32>(static_cast<quint8>(p[3]));
}

} // namespace

MessageType messageType(const Message &message)
{
    static constexpr MessageType kTypes[] = {
        MessageType::Login,
        MessageType::ClientCodedMessage,
        MessageType::Select,
        MessageType::Execute,
        MessageType::TransactionBegin,
        MessageType::TransactionEnd,
        MessageType::BlobFetch,
        MessageType::AutoIncrementFetch,
        MessageType::StoredProcedure,
        MessageType::MetaData,
        MessageType::Provider,
        MessageType::LoginVerdict,
        MessageType::ServerCodedMessage,
        MessageType::Broadcast,
        MessageType::Error,
        MessageType::ResultHeader,
        MessageType::RowBatch,
        MessageType::ResultEnd,
        MessageType::ExecResult,
        MessageType::Done,
        MessageType::BlobResult,
        MessageType::AutoIncrementResult,
    };
    static_assert(std::size(kTypes) == std::variant_size_v<Message>);
    return kTypes[message.index()];
}

const char *messageTypeName(MessageType type)
{
    switch (type) {
    case MessageType::Login:
        return "Login";
    case MessageType::ClientCodedMessage:
        return "CodedMessage";
    case MessageType::Select:
        return "Select";
    case MessageType::Execute:
        return "Execute";
    case MessageType::TransactionBegin:
        return "TransactionBegin";
    case MessageType::TransactionEnd:
        return "TransactionEnd";
    case MessageType::BlobFetch:
        return "BlobFetch";
    case MessageType::AutoIncrementFetch:
        return "AutoIncrementFetch";
    case MessageType::StoredProcedure:
        return "StoredProcedure";
    case MessageType::MetaData:
        return "MetaData";
    case MessageType::Provider:
        return "Provider";
    case MessageType::LoginVerdict:
        return "LoginVerdict";
    case MessageType::ServerCodedMessage:
        return "CodedMessage";
    case MessageType::Broadcast:
        return "Broadcast";
    case MessageType::Error:
        return "Error";
    case MessageType::ResultHeader:
        return "ResultHeader";
    case MessageType::RowBatch:
        return "RowBatch";
    case MessageType::ResultEnd:
        return "ResultEnd";
    case MessageType::ExecResult:
        return "ExecResult";
    case MessageType::Done:
        return "Done";
    case MessageType::BlobResult:
        return "BlobResult";
    case MessageType::AutoIncrementResult:
        return "AutoIncrementResult";
    }
    return "Unknown";
}

QByteArray encodeFrame(const Message &message)
{
    Writer w;
    w.u32(0); // length, patched below
    w.u8(kProtocolVersion);
    w.u8(static_cast<quint8>(messageType(message)));
    std::visit(EncodeBody{w}, message);
    QByteArray frame = w.take();
    const quint32 length = static_cast<quint32>(frame.size() - 4);
    for (int i = 0; i < 4; ++i)
        frame[i] = static_cast<char>((length >> (8 * (3 - i))) & 0xFF);
    return frame;
}

// ---------------------------------------------------------------- streamed rows

namespace {
void appendBig32(QByteArray &out, quint32 v)
{
    const char buf[4] = {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
    out.append(buf, 4);
}
void putBig32(QByteArray &out, qsizetype at, quint32 v)
{
    for (int i = 0; i < 4; ++i)
        out[at + i] = static_cast<char>((v >> (8 * (3 - i))) & 0xFF);
}
} // namespace

void setRequestId(QByteArray &frame, quint32 requestId)
{
    constexpr qsizetype kRequestIdAt = 6; // after the length, version and type
    if (frame.size() >= kRequestIdAt + 4)
        putBig32(frame, kRequestIdAt, requestId);
}

void RowWriter::big32(quint32 v)
{
    const char buf[4] = {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
    m_out.append(buf, 4);
}

void RowWriter::big64(quint64 v)
{
    const char buf[8] = {char(v >> 56), char(v >> 48), char(v >> 40), char(v >> 32),
                         char(v >> 24), char(v >> 16), char(v >> 8),  char(v)};
    m_out.append(buf, 8);
}

void RowWriter::null()
{
    m_out.push_back(char(Value::Kind::Null));
}

void RowWriter::integer(qint64 v)
{
    m_out.push_back(char(Value::Kind::Integer));
    big64(quint64(v));
}

void RowWriter::real(double v)
{
    m_out.push_back(char(Value::Kind::Float));
    big64(std::bit_cast<quint64>(v));
}

void RowWriter::text(Value::Kind kind, std::string_view utf8)
{
    m_out.push_back(char(kind));
    const QByteArrayView view(utf8.data(), qsizetype(utf8.size()));
    if (view.isValidUtf8()) {
        big32(quint32(utf8.size()));
        m_out.append(utf8);
        return;
    }
    const QByteArray mended = QString::fromUtf8(view).toUtf8();
    big32(quint32(mended.size()));
    m_out.append(mended.constData(), std::size_t(mended.size()));
}

void RowWriter::bytes(const char *data, qsizetype size)
{
    m_out.push_back(char(Value::Kind::Bytes));
    big32(quint32(size));
    m_out.append(data, std::size_t(size));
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
    }
}

RowBatchBuilder::RowBatchBuilder(quint32 requestId) : m_requestId(requestId)
{
    startBatch();
}

void RowBatchBuilder::startBatch()
{
    m_out.clear();
    m_rows = 0;
    appendBig32(m_out, 0); // length, set by takeFrame
    m_out.append(char(kProtocolVersion));
    m_out.append(char(MessageType::RowBatch));
    appendBig32(m_out, m_requestId);
    appendBig32(m_out, 0); // row count, set by takeFrame
}

void RowBatchBuilder::append(const RowWriter &row)
{
    m_out.append(row.m_out.data(), qsizetype(row.m_out.size()));
    ++m_rows;
}

QByteArray RowBatchBuilder::takeFrame()
{
    putBig32(m_out, 0, quint32(m_out.size() - 4));
    putBig32(m_out, kHeaderBytes - 4, quint32(m_rows));
    QByteArray frame = std::exchange(m_out, {});
    startBatch();
    return frame;
}

// ---------------------------------------------------------------- decoding

namespace {
// decodePayload on a view, so that a frame is decoded where it lies in the stream buffer.
std::optional<Message> decodePayloadView(QByteArrayView payload, QString *error)
{
    auto failWith = [error](const QString &why) {
        if (error)
            *error = why;
        return std::nullopt;
    };
    if (payload.size() < 2)
        return failWith(QStringLiteral("frame shorter than its header"));
    if (static_cast<quint8>(payload[0]) != kProtocolVersion)
        return failWith(
            QStringLiteral("unsupported protocol version %1").arg(static_cast<quint8>(payload[0])));
    const auto type = static_cast<MessageType>(static_cast<quint8>(payload[1]));
    if (std::string_view(messageTypeName(type)) == "Unknown")
        return failWith(QStringLiteral("unknown message type 0x%1")
                            .arg(static_cast<quint8>(payload[1]), 2, 16, QLatin1Char('0')));
    Reader r(payload, 2);
    std::optional<Message> message = readBody(type, r);
    if (r.ok() && !r.atEnd())
        r.fail(QStringLiteral("%1 stray bytes after the body").arg(r.remaining()));
    if (!r.ok())
        return failWith(
            QStringLiteral("malformed %1: %2").arg(QLatin1String(messageTypeName(type)), r.error()));
    return message;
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

std::optional<Message> FrameDecoder::next()
{
    if (failed() || bufferedBytes() < 4)
        return std::nullopt;
    const quint32 length = readPrefix(m_buffer.constData() + m_offset);
    if (length < 2 || length > kMaxFrameBytes) {
        m_error = QStringLiteral("frame length %1 out of range (2..%2)").arg(length).arg(kMaxFrameBytes);
        return std::nullopt;
    }
    if (bufferedBytes() < 4 + static_cast<qsizetype>(length))
        return std::nullopt;
    const QByteArrayView payload(m_buffer.constData() + m_offset + 4, qsizetype(length));
    QString why;
    std::optional<Message> message = decodePayloadView(payload, &why);
    if (!message)
        m_error = why;
    m_offset += 4 + static_cast<qsizetype>(length);
    // Drop consumed bytes once they dominate the buffer, so a long stream does not keep them alive.
    if (m_offset > 64 * 1024 && m_offset * 2 > m_buffer.size()) {
        m_buffer.remove(0, m_offset);
        m_offset = 0;
    }
    return message;
}

} // namespace qlkb::wire
