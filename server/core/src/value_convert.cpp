/*
 * Converts values between the database layer and the wire protocol in both directions, and encodes
 * database values straight into a row being built. toWire and toDb map kind to kind. The template
 * write() serves both owned values and views, reaching their text and bytes through the textOf and
 * bytesOf overloads, and formats a date-time by hand when it fits the fixed 19-character form.
 * writeWireWithin first encodes each value alone to learn its size, lets wire::leftOutColumns pick
 * the columns to drop, and then writes the row in column order.
 */
#include "value_convert.h"

#include "db/db_error.h"

namespace qlkb::server {

wire::Value toWire(const db::Value &value)
{
    switch (value.kind()) {
    case db::ValueKind::Null:
        return wire::Value::null();
    case db::ValueKind::Integer:
        return wire::Value::integer(value.asInteger());
    case db::ValueKind::Float:
        return wire::Value::real(value.asReal());
    case db::ValueKind::Decimal:
        return wire::Value::decimal(qstr(value.asDecimal()));
    case db::ValueKind::DateTime:
        return wire::Value::dateTime(qstr(value.asDateTime().toString()));
    case db::ValueKind::Text:
        return wire::Value::text(qstr(value.asText()));
    case db::ValueKind::Bytes: {
        const db::ByteVector &b = value.asBytes();
        return wire::Value::bytes(QByteArray(reinterpret_cast<const char *>(b.data()), qsizetype(b.size())));
    }
    }
    return {};
}

namespace {
constexpr std::size_t kDateTimeChars = 19; // YYYY-MM-DD HH:MM:SS

void putDigits(char *at, int value, int width)
{
    // Fills right to left, one digit per position, so a short value is padded with zeros:
    // putDigits(at, 7, 2) writes "07".
    for (int i = width - 1; i >= 0; --i, value /= 10)
        at[i] = char('0' + value % 10);
}

bool fitsFixedForm(const db::DateTime &dt)
{
    // Each field must fit the digits putDigits gives it, or the high digits would be lost. Values
    // outside these ranges, such as a negative year or one above 9999, go through
    // DateTime::toString instead.
    auto twoDigits = [](int v) { return v >= 0 && v <= 99; };
    return dt.year >= 0 && dt.year <= 9999 && twoDigits(dt.month) && twoDigits(dt.day) &&
           twoDigits(dt.hour) && twoDigits(dt.minute) && twoDigits(dt.second);
}

// db::DateTime::toString() without the formatting machinery (rows carry many date-times); only for
// values that fit the fixed form.
std::string_view formatDateTime(const db::DateTime &dt, char (&out)[kDateTimeChars])
{
    // Fixed offsets: year at 0-3, month at 5-6, day at 8-9, hour at 11-12, minute at 14-15 and
    // second at 17-18, with separators between them. The buffer gets no terminator; the returned
    // view carries the length.
    putDigits(out, dt.year, 4);
    out[4] = '-';
    putDigits(out + 5, dt.month, 2);
    out[7] = '-';
    putDigits(out + 8, dt.day, 2);
    out[10] = ' ';
    putDigits(out + 11, dt.hour, 2);
    out[13] = ':';
    putDigits(out + 14, dt.minute, 2);
    out[16] = ':';
    putDigits(out + 17, dt.second, 2);
    return {out, kDateTimeChars};
}
} // namespace

namespace {
std::string_view textOf(const db::Value &value)
{
    // A decimal is held as text, so both kinds yield their characters here.
    return value.kind() == db::ValueKind::Decimal ? value.asDecimal() : value.asText();
}
std::string_view textOf(const db::ValueView &value)
{
    return value.asText();
}
std::string_view bytesOf(const db::Value &value)
{
    const db::ByteVector &b = value.asBytes();
    return {reinterpret_cast<const char *>(b.data()), b.size()};
}
std::string_view bytesOf(const db::ValueView &value)
{
    // A view's bytes are read through asText, the same way as its text.
    return value.asText();
}

template <typename V> void write(wire::RowWriter &row, const V &value)
{
    switch (value.kind()) {
    case db::ValueKind::Null:
        row.null();
        return;
    case db::ValueKind::Integer:
        row.integer(value.asInteger());
        return;
    case db::ValueKind::Float:
        row.real(value.asReal());
        return;
    case db::ValueKind::Decimal:
        row.text(wire::Value::Kind::Decimal, textOf(value));
        return;
    case db::ValueKind::DateTime: {
        const db::DateTime &dt = value.asDateTime();
        char text[kDateTimeChars];
        if (fitsFixedForm(dt))
            row.text(wire::Value::Kind::DateTime, formatDateTime(dt, text));
        else
            row.text(wire::Value::Kind::DateTime, dt.toString());
        return;
    }
    case db::ValueKind::Text:
        row.text(wire::Value::Kind::Text, textOf(value));
        return;
    case db::ValueKind::Bytes: {
        const std::string_view b = bytesOf(value);
        row.bytes(b.data(), qsizetype(b.size()));
        return;
    }
    }
    // A kind outside the cases is written as null, so the row still gets one entry per value.
    row.null();
}
} // namespace

void writeWire(wire::RowWriter &row, const db::Value &value)
{
    write(row, value);
}

void writeWire(wire::RowWriter &row, const db::ValueView &value)
{
    write(row, value);
}

namespace {
// The wire kind of a value with a byte count, the only values large enough to be left out.
wire::Value::Kind wireKindOf(const db::Value &value)
{
    switch (value.kind()) {
    case db::ValueKind::Decimal:
        return wire::Value::Kind::Decimal;
    case db::ValueKind::DateTime:
        return wire::Value::Kind::DateTime;
    case db::ValueKind::Text:
        return wire::Value::Kind::Text;
    default:
        return wire::Value::Kind::Bytes;
    }
}
} // namespace

int writeWireWithin(wire::RowWriter &row, const std::vector<db::Value> &values, qsizetype maxBytes)
{
    // Five bytes come before the payload of a text or bytes value: one for the kind and four for
    // the count. A 100-byte text therefore measures 105 bytes and is reported left out with a
    // count of 100.
    constexpr qsizetype kKindAndCount = 1 + 4; // before the bytes of a text or bytes value
    std::vector<qsizetype> sizes;
    sizes.reserve(values.size());
    // A scratch writer, cleared before each value, measures what that value alone encodes to.
    wire::RowWriter alone;
    for (const db::Value &value : values) {
        alone.clear();
        writeWire(alone, value);
        sizes.push_back(alone.size());
    }
    const std::vector<int> leftOut = wire::leftOutColumns(sizes, maxBytes);
    auto next = leftOut.begin();
    for (size_t i = 0; i < values.size(); ++i) {
        // leftOut is walked with one iterator alongside the columns, so its indices are taken to
        // be in ascending order.
        if (next != leftOut.end() && size_t(*next) == i) {
            row.leftOut(wireKindOf(values[i]), quint64(sizes[i] - kKindAndCount));
            ++next;
        } else {
            writeWire(row, values[i]);
        }
    }
    return int(leftOut.size());
}

db::Value toDb(const wire::Value &value)
{
    switch (value.kind()) {
    case wire::Value::Kind::Null:
        return db::Value::null();
    case wire::Value::Kind::Integer:
        return db::Value::integer(value.integerValue());
    case wire::Value::Kind::Float:
        return db::Value::real(value.floatValue());
    case wire::Value::Kind::Decimal:
        return db::Value::decimal(stdstr(value.textValue()));
    case wire::Value::Kind::DateTime: {
        const std::string text = stdstr(value.textValue());
        auto dt = db::DateTime::parse(text);
        // A text that does not parse fails the bind with a usage error that quotes the text,
        // instead of binding anything.
        if (!dt)
            throw db::DbError(db::ErrorKind::Usage, "not a date-time value: " + text);
        return db::Value::dateTime(*dt);
    }
    case wire::Value::Kind::Text:
        return db::Value::text(stdstr(value.textValue()));
    case wire::Value::Kind::Bytes: {
        const QByteArray &b = value.bytesValue();
        return db::Value::bytes(db::ByteVector(b.begin(), b.end()));
    }
    case wire::Value::Kind::LeftOut:
        // A left-out column carries only its kind and size, so it has no value to bind.
        throw db::DbError(db::ErrorKind::Usage, "a left-out value stands for no value and cannot be bound");
    }
    return {};
}

} // namespace qlkb::server
