/*
 * Converts single values between the database layer's db::Value and the protocol's wire::Value,
 * kind for kind. Decimals and date-times travel on the wire as text. toDb parses a date-time text
 * back and throws a db::DbError of kind Usage when the text is not a date-time.
 */
#include "ValueConvert.h"

#include "db/DbError.h"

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
        const db::Bytes &b = value.asBytes();
        return wire::Value::bytes(QByteArray(reinterpret_cast<const char *>(b.data()), qsizetype(b.size())));
    }
    }
    // Reached only for a kind outside the listed enumerators, and gives a default-constructed
    // value.
    return {};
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
        // A text the parser rejects is reported with the text itself in the message.
        if (!dt)
            throw db::DbError(db::ErrorKind::Usage, "not a date-time value: " + text);
        return db::Value::dateTime(*dt);
    }
    case wire::Value::Kind::Text:
        return db::Value::text(stdstr(value.textValue()));
    case wire::Value::Kind::Bytes: {
        const QByteArray &b = value.bytesValue();
        // Copies the bytes into a db::Bytes built from the QByteArray's iterator range.
        return db::Value::bytes(db::Bytes(b.begin(), b.end()));
    }
    }
    return {};
}

} // namespace qlkb::server
