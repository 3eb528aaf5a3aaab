/*
 * Builds, converts and compares the tagged Value the wire codec carries. Each factory sets m_kind
 * plus the one field that kind uses: m_int, m_float, m_text or m_bytes. The conversions read that
 * field back according to the kind. Decimal, DateTime and Text share m_text. A left-out value
 * keeps the kind it replaces in m_leftOutKind and its byte count in m_int.
 */
#include "wire/value.h"

#include <cstring>
#include <utility>

namespace qlkb::wire {

Value Value::integer(qint64 v)
{
    Value r;
    r.m_kind = Kind::Integer;
    r.m_int = v;
    return r;
}

Value Value::real(double v)
{
    Value r;
    r.m_kind = Kind::Float;
    r.m_float = v;
    return r;
}

Value Value::textual(Kind kind, QString text)
{
    Value r;
    // Any kind other than Decimal or DateTime is stored as Text, so textual(Kind::Integer, "5")
    // yields a Text value.
    r.m_kind = kind == Kind::Decimal || kind == Kind::DateTime ? kind : Kind::Text;
    r.m_text = std::move(text);
    return r;
}

Value Value::decimal(QString text)
{
    return textual(Kind::Decimal, std::move(text));
}

Value Value::dateTime(QString text)
{
    return textual(Kind::DateTime, std::move(text));
}

Value Value::text(QString text)
{
    return textual(Kind::Text, std::move(text));
}

Value Value::bytes(QByteArray data)
{
    Value r;
    r.m_kind = Kind::Bytes;
    r.m_bytes = std::move(data);
    return r;
}

Value Value::leftOut(Kind kind, quint64 byteCount)
{
    Value r;
    r.m_kind = Kind::LeftOut;
    r.m_leftOutKind = kind;
    // The byte count shares m_int with integer values; operator== compares it there together with
    // m_leftOutKind.
    r.m_int = qint64(byteCount);
    return r;
}

qint64 Value::toInteger() const
{
    switch (m_kind) {
    case Kind::Integer:
        return m_int;
    case Kind::Float:
        return static_cast<qint64>(m_float);
    case Kind::Decimal:
    case Kind::Text: {
        bool ok = false;
        // Whole numbers parse exactly, keeping digits a double would lose. Otherwise the text is
        // read as a double and truncated toward zero: "12.50" fails toLongLong, parses as 12.5 and
        // gives 12. Text that parses as neither gives 0.
        const qint64 v = m_text.trimmed().toLongLong(&ok);
        return ok ? v : static_cast<qint64>(m_text.trimmed().toDouble());
    }
    // Kinds not listed above, such as Bytes, DateTime and LeftOut, give 0.
    default:
        return 0;
    }
}

double Value::toDouble() const
{
    switch (m_kind) {
    case Kind::Integer:
        return static_cast<double>(m_int);
    case Kind::Float:
        return m_float;
    case Kind::Decimal:
    case Kind::Text:
        return m_text.trimmed().toDouble();
    default:
        return 0;
    }
}

QString Value::toString() const
{
    switch (m_kind) {
    case Kind::Null:
        return {};
    case Kind::Integer:
        return QString::number(m_int);
    case Kind::Float:
        // Seventeen significant digits read back as the same double, e.g. 0.1 prints as
        // 0.10000000000000001.
        return QString::number(m_float, 'g', 17);
    case Kind::Bytes:
        return QString::fromUtf8(m_bytes);
    case Kind::LeftOut:
        return {};
    // Decimal, DateTime and Text return their stored text unchanged.
    default:
        return m_text;
    }
}

QByteArray Value::toBytes() const
{
    // A null or left-out value gives an empty array, through the empty string toString returns.
    return m_kind == Kind::Bytes ? m_bytes : toString().toUtf8();
}

bool operator==(const Value &a, const Value &b)
{
    // Kinds must match first, so decimal("7") differs from text("7").
    if (a.m_kind != b.m_kind)
        return false;
    switch (a.m_kind) {
    case Value::Kind::Null:
        return true;
    case Value::Kind::Integer:
        return a.m_int == b.m_int;
    case Value::Kind::Float:
        // Bitwise, so that NaN == NaN and +0 != -0: equality means "decodes to the same bits".
        return memcmp(&a.m_float, &b.m_float, sizeof(double)) == 0;
    case Value::Kind::Bytes:
        return a.m_bytes == b.m_bytes;
    case Value::Kind::LeftOut:
        return a.m_leftOutKind == b.m_leftOutKind && a.m_int == b.m_int;
    default:
        return a.m_text == b.m_text;
    }
}

} // namespace qlkb::wire
