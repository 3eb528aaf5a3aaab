/*
 * Converts database results into JSON packets, and converts JSON parameters into bound database
 * values. readAllRows steps a statement to its end and buffers every row. It counts each value's
 * estimated size against a per-result limit and against a process-wide total kept through
 * HeldBytes. packetJson then writes a slice of those rows by hand as {"columns","rows","more"}. In
 * the other direction, jsonToValue converts one JSON value according to a declared field type.
 * bindParams matches parameter items to the statement's parameters, by order when the statement
 * has unnamed ones and by name otherwise.
 */
#include "appserver_core/data_packet.h"

#include <QByteArray>
#include <QJsonDocument>
#include <QUtf8StringView>

#include <atomic>
#include <charconv>

#include <cmath>

namespace qlkb::appserver {

using db::FieldType;
using db::Value;
using db::ValueKind;

namespace {

QString qstr(const std::string &s)
{
    // The length is passed explicitly, so the text needs no terminator and any embedded zero bytes
    // are kept.
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

// Gives an estimate of the memory a buffered value holds: 16 bytes per value plus its payload. For
// example, a Text value "abc" counts 19 and an integer counts 16.
std::size_t heldBytes(const Value &v)
{
    switch (v.kind()) {
    case ValueKind::Text:
        return 16 + v.asText().size();
    case ValueKind::Decimal:
        return 16 + v.asDecimal().size();
    case ValueKind::Bytes:
        return 16 + v.asBytes().size();
    default:
        return 16;
    }
}

QString plainParamName(QString name)
{
    // Only one leading marker is removed, for example ":id" becomes "id". This lets SQLite's :, @
    // and $ forms match a plain client name.
    if (!name.isEmpty() && (name[0] == u':' || name[0] == u'@' || name[0] == u'$'))
        name.remove(0, 1);
    return name;
}

bool isUnnamed(const std::string &name)
{
    // Empty names and names starting with '?' (numbered positional markers) are treated as
    // positional parameters.
    return name.empty() || name[0] == '?';
}

std::string shortened(QString text)
{
    // Keeps error messages short: a 100-character value becomes its first 64 characters followed
    // by "...".
    if (text.size() > 64)
        text = text.left(64) + QStringLiteral("...");
    return text.toStdString();
}

} // namespace

bool isDeferredType(FieldType type) noexcept
{
    // Columns of these types can be sent as lengths only when a reader asks for deferred blobs.
    return type == FieldType::Blob || type == FieldType::Graphic;
}

bool isBinaryType(FieldType type) noexcept
{
    // Values in columns of these types are written as Base64 strings.
    return type == FieldType::Bytes || type == FieldType::VarBytes || type == FieldType::Blob ||
           type == FieldType::Graphic;
}

namespace {
// The sum of the bytes counted by all live HeldBytes objects, shared by every thread.
std::atomic<std::size_t> g_heldBytes{0};
} // namespace

HeldBytes &HeldBytes::operator=(HeldBytes &&other) noexcept
{
    // This object's own count goes back to the total first. The other object's count is then moved
    // over and set to zero, so every byte stays counted exactly once.
    if (this != &other) {
        release();
        m_bytes = std::exchange(other.m_bytes, 0);
    }
    return *this;
}

bool HeldBytes::take(std::size_t bytes)
{
    // The add happens before the check. For a limit L with L-10 already held, take(20) sees L+10,
    // which is above L, so it subtracts the 20 again and returns false, leaving this object's
    // count unchanged.
    if (g_heldBytes.fetch_add(bytes) + bytes > kMaxBufferedBytesTotal) {
        g_heldBytes -= bytes;
        return false;
    }
    m_bytes += bytes;
    return true;
}

void HeldBytes::release()
{
    // After this the count is zero, so a second release changes nothing.
    g_heldBytes -= m_bytes;
    m_bytes = 0;
}

std::size_t HeldBytes::total()
{
    // Returns a momentary value; other threads can change it right away.
    return g_heldBytes;
}

// Reads every remaining row of `statement`. A result above maxBytes throws, and so does a result
// that would push the process-wide total past its limit; in both cases the rows read so far are
// dropped with `out`.
BufferedRows readAllRows(db::Statement &statement, bool deferBlobs, std::size_t maxBytes)
{
    BufferedRows out;
    const int columns = statement.columnCount();
    std::size_t held = 0;
    bool typed = false;
    // Fills the column list from the statement. It runs at the first row, because computed columns
    // get their type from that row. If there are no rows, it runs after the loop, so an empty
    // result still has its columns.
    const auto describe = [&] {
        out.columns.clear();
        for (int c = 0; c < columns; ++c) {
            PacketColumn col;
            col.name = qstr(statement.columnName(c));
            col.type = statement.fieldType(c);
            col.size = statement.fieldSize(c);
            col.deferred = deferBlobs && isDeferredType(col.type);
            out.columns.push_back(std::move(col));
        }
        typed = true;
    };
    while (statement.step()) {
        if (!typed)
            describe(); // computed columns take their type from the first row
        PacketRow row;
        row.reserve(static_cast<std::size_t>(columns));
        std::size_t rowBytes = 0;
        for (int c = 0; c < columns; ++c) {
            row.push_back(statement.value(c));
            rowBytes += heldBytes(row.back());
        }
        held += rowBytes;
        // The per-result limit is checked before the shared one, so a single oversized result gets
        // its own message. The MiB figure uses integer division, so a limit below 1 MiB shows as
        // 0.
        if (held > maxBytes)
            throw CallError("Result too large: more than " + std::to_string(maxBytes / (1024 * 1024)) +
                            " MiB");
        if (!out.held.take(rowBytes))
            throw CallError("Result too large: the server holds too many rows for its clients now");
        out.rows.push_back(std::move(row));
    }
    if (!typed)
        describe();
    return out;
}

namespace {

void appendBase64(std::string &out, const char *data, std::size_t size)
{
    out += '"';
    // fromRawData wraps the bytes without copying them; only the Base64 text is allocated.
    out += QByteArray::fromRawData(data, static_cast<qsizetype>(size)).toBase64().toStdString();
    out += '"';
}

template <typename Number> void appendNumber(std::string &out, Number n)
{
    char buffer[32];
    // 32 characters fit any int64 (at most 20) and the shortest round-trip form of a double.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, n);
    out.append(buffer, result.ptr);
}

bool isUtf8(std::string_view text)
{
    return QUtf8StringView(text).isValidUtf8();
}

} // namespace

// Writes `utf8` as a quoted JSON string. Bytes of 0x80 and above pass through unchanged, and only
// control bytes, the quote and the backslash are escaped.
void appendJsonString(std::string &out, std::string_view utf8)
{
    // Invalid UTF-8 is decoded by QString, which replaces bad sequences, and the result is encoded
    // again. That repaired text is valid, so the recursion goes only one level deep.
    if (!isUtf8(utf8)) {
        const std::string repaired =
            QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())).toStdString();
        appendJsonString(out, repaired);
        return;
    }
    static constexpr char kHex[] = "0123456789abcdef";
    out += '"';
    // Runs of characters that need no escape go in one append.
    std::size_t run = 0;
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        if (c >= 0x20 && c != '"' && c != '\\')
            continue;
        // Copies the unescaped run up to the special byte before writing that byte's escape.
        out.append(utf8.data() + run, i - run);
        run = i + 1;
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            out += "\\u00";
            out += kHex[c >> 4];
            out += kHex[c & 0xF];
        }
    }
    out.append(utf8.data() + run, utf8.size() - run);
    out += '"';
}

namespace {

// "YYYY-MM-DD HH:MM:SS" with its quotes, written in place.
void appendDateTime(std::string &out, const qlkb::db::DateTime &t)
{
    // Only years 0 to 9999 fit the four-digit layout; any other year uses the value's own text
    // form.
    if (t.year < 0 || t.year > 9999) {
        appendJsonString(out, t.toString());
        return;
    }
    // The buffer is a quote, 19 characters and a closing quote, 21 in all. The `two` helper writes
    // a number's last two digits, so a year of 987 is written as two(1, 9) "09" and two(3, 87)
    // "87", giving "0987".
    char text[21] = {'"'};
    const auto two = [&text](int at, int value) {
        text[at] = static_cast<char>('0' + value / 10 % 10);
        text[at + 1] = static_cast<char>('0' + value % 10);
    };
    two(1, t.year / 100);
    two(3, t.year % 100);
    text[5] = '-';
    two(6, t.month);
    text[8] = '-';
    two(9, t.day);
    text[11] = ' ';
    two(12, t.hour);
    text[14] = ':';
    two(15, t.minute);
    text[17] = ':';
    two(18, t.second);
    text[20] = '"';
    out.append(text, sizeof text);
}

} // namespace

// The stored kind of the value decides the output. The field type only makes integers in Boolean
// columns print as true or false, and makes text in binary columns print as Base64. Decimals are
// written as strings, so their digits are not turned into doubles.
void appendValueJson(std::string &out, const Value &value, FieldType type)
{
    switch (value.kind()) {
    case ValueKind::Null:
        out += "null";
        return;
    case ValueKind::Integer:
        if (type == FieldType::Boolean)
            out += value.asInteger() != 0 ? "true" : "false";
        else
            appendNumber(out, value.asInteger());
        return;
    case ValueKind::Float:
        if (std::isfinite(value.asReal()))
            appendNumber(out, value.asReal());
        else
            out += "null"; // JSON has no infinity or NaN
        return;
    case ValueKind::Decimal:
        appendJsonString(out, value.asDecimal());
        return;
    case ValueKind::DateTime:
        appendDateTime(out, value.asDateTime());
        return;
    case ValueKind::Text:
        if (isBinaryType(type))
            appendBase64(out, value.asText().data(), value.asText().size());
        else
            appendJsonString(out, value.asText());
        return;
    case ValueKind::Bytes:
        appendBase64(out, reinterpret_cast<const char *>(value.asBytes().data()), value.asBytes().size());
        return;
    }
    // Reached only for a kind that none of the cases above handles.
    out += "null";
}

// Writes a size instead of the content: the byte count for bytes and text, the length of the text
// form for other kinds, and null for null.
void appendDeferredCell(std::string &out, const Value &value)
{
    switch (value.kind()) {
    case ValueKind::Null:
        out += "null";
        return;
    case ValueKind::Bytes:
        appendNumber(out, value.asBytes().size());
        return;
    case ValueKind::Text:
        appendNumber(out, value.asText().size());
        return;
    default:
        appendNumber(out, value.toText().size());
        return;
    }
}

// Estimates a row's JSON size for reserve() and for cutting packets. It starts at 2 for the
// brackets. Text adds one eighth for escapes plus 3 for quotes and comma, so 80 bytes count 93.
// Bytes count as Base64 plus 4, so 300 bytes count 404.
std::size_t estimatedJsonBytes(const PacketRow &row)
{
    std::size_t bytes = 2;
    for (const Value &v : row) {
        switch (v.kind()) {
        case ValueKind::Text:
            bytes += v.asText().size() + v.asText().size() / 8 + 3;
            break;
        case ValueKind::Bytes:
            bytes += v.asBytes().size() * 4 / 3 + 4;
            break;
        case ValueKind::Decimal:
            bytes += v.asDecimal().size() + 3;
            break;
        case ValueKind::DateTime:
            bytes += 22;
            break;
        default:
            bytes += 24;
            break;
        }
    }
    return bytes;
}

std::string packetJson(const BufferedRows &rows, std::size_t first, std::size_t count, bool more)
{
    // Clamps `end` so a count past the last row stops at rows.size().
    const std::size_t end = std::min(rows.rows.size(), first + count);
    std::size_t estimate = 64 + rows.columns.size() * 48;
    for (std::size_t r = first; r < end; ++r)
        estimate += estimatedJsonBytes(rows.rows[r]);
    std::string out;
    out.reserve(estimate);
    out += "{\"columns\":[";
    for (std::size_t c = 0; c < rows.columns.size(); ++c) {
        const PacketColumn &column = rows.columns[c];
        if (c > 0)
            out += ',';
        out += "{\"name\":";
        appendJsonString(out, column.name.toStdString());
        out += ",\"type\":";
        // The field type is written as its integer code.
        appendNumber(out, static_cast<int>(column.type));
        out += ",\"size\":";
        appendNumber(out, column.size);
        if (column.deferred)
            out += ",\"deferred\":true";
        out += '}';
    }
    out += "],\"rows\":[";
    for (std::size_t r = first; r < end; ++r) {
        if (r > first)
            out += ',';
        out += '[';
        const PacketRow &row = rows.rows[r];
        // Stops at the shorter of the row and the column list, so a row with a different length
        // cannot index outside either one.
        for (std::size_t c = 0; c < row.size() && c < rows.columns.size(); ++c) {
            if (c > 0)
                out += ',';
            if (rows.columns[c].deferred)
                appendDeferredCell(out, row[c]);
            else
                appendValueJson(out, row[c], rows.columns[c].type);
        }
        out += ']';
    }
    // `more` is the caller's flag; this function does not work it out.
    out += more ? "],\"more\":true}" : "],\"more\":false}";
    return out;
}

// Writes one JSON value of any kind as compact text. The value is wrapped in an array and the
// outer brackets are cut off: "x" becomes ["x"], which becomes "x".
std::string jsonText(const QJsonValue &value)
{
    // QJsonDocument writes arrays and objects only: wrap and unwrap.
    const QByteArray wrapped = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return wrapped.mid(1, wrapped.size() - 2).toStdString();
}

// The items must already be JSON text and are joined as they are; {"1", "[]"} gives [1,[]].
std::string resultArray(std::initializer_list<std::string> items)
{
    std::string out = "[";
    bool first = true;
    for (const std::string &item : items) {
        if (!first)
            out += ',';
        out += item;
        first = false;
    }
    return out + ']';
}

// Null or undefined gives null for any type. A Boolean field accepts a bool or a number, where any
// nonzero number is true. Other values of the wrong kind for Boolean fall through to the general
// rules at the end.
Value jsonToValue(const QJsonValue &json, FieldType type, const QString &name)
{
    if (json.isNull() || json.isUndefined())
        return Value::null();
    switch (type) {
    case FieldType::Boolean:
        if (json.isBool())
            return Value::boolean(json.toBool());
        if (json.isDouble())
            return Value::boolean(json.toDouble() != 0);
        break;
    case FieldType::Date:
    case FieldType::Time:
    case FieldType::DateTime:
        // Date text is trimmed and has to parse completely. For a non-string, the error message
        // shows the value as a number.
        if (json.isString()) {
            if (const auto dt = db::DateTime::parse(json.toString().trimmed().toStdString()))
                return Value::dateTime(*dt);
        }
        throw CallError("Parameter " + name.toStdString() + ": '" +
                        shortened(json.isString() ? json.toString() : QString::number(json.toDouble())) +
                        "' is not a date");
    case FieldType::Bytes:
    case FieldType::VarBytes:
    case FieldType::Blob:
    case FieldType::Graphic:
        if (json.isString()) {
            // Decoding stops at the first invalid character, so partly valid Base64 is an error
            // rather than a shortened value.
            const auto decoded = QByteArray::fromBase64Encoding(json.toString().toLatin1(),
                                                                QByteArray::AbortOnBase64DecodingErrors);
            if (decoded)
                return Value::bytes(db::ByteVector(decoded.decoded.begin(), decoded.decoded.end()));
        }
        throw CallError("Parameter " + name.toStdString() + ": value is not Base64");
    default:
        break;
    }
    if (json.isBool())
        return Value::boolean(json.toBool());
    if (json.isString())
        return Value::text(json.toString().toStdString());
    if (json.isDouble()) {
        const double d = json.toDouble();
        // Whole numbers below about 9.2e18, inside the int64 range, become integers. So 3.0 gives
        // the integer 3, while 3.5 and 1e19 stay real.
        if (std::trunc(d) == d && std::fabs(d) < 9.2e18)
            return Value::integer(static_cast<std::int64_t>(d));
        return Value::real(d);
    }
    throw CallError("Parameter " + name.toStdString() + ": an array or object is no value");
}

// Binds client parameter items to `statement`; null or undefined params bind nothing. Statement
// parameters that no item names keep whatever value they already have.
void bindParams(db::Statement &statement, const QJsonValue &params, const QString &reservedPrefix)
{
    if (params.isNull() || params.isUndefined())
        return;
    if (!params.isArray())
        throw CallError("params must be an array of {\"name\", \"type\", \"value\"} items");
    const QJsonArray items = params.toArray();
    const int count = statement.parameterCount();
    std::vector<int> unnamed;
    for (int p = 0; p < count; ++p)
        if (isUnnamed(statement.parameterName(p)))
            unnamed.push_back(p);
    std::size_t nextUnnamed = 0;
    for (qsizetype i = 0; i < items.size(); ++i) {
        if (!items.at(i).isObject())
            throw CallError("parameter item " + std::to_string(i + 1) + " is not an object");
        const QJsonObject item = items.at(i).toObject();
        const QString name = item.value(QLatin1String("name")).toString();
        const int typeCode = item.value(QLatin1String("type")).toInt(0);
        // Codes outside 0 to 25 become Unknown, which converts values only by their JSON kind.
        const auto type =
            typeCode >= 0 && typeCode <= 25 ? static_cast<FieldType>(typeCode) : FieldType::Unknown;
        const Value value = jsonToValue(item.value(QLatin1String("value")), type,
                                        name.isEmpty() ? QString::number(i + 1) : name);
        int position = -1;
        // When the statement has any unnamed parameter, items fill those positions in order and
        // their names are ignored. For example, a statement with two '?' and three items throws
        // "More parameter values (3) than the statement has parameters (2)".
        if (!unnamed.empty()) {
            if (nextUnnamed < unnamed.size())
                position = unnamed[nextUnnamed++];
            else
                throw CallError("More parameter values (" + std::to_string(items.size()) +
                                ") than the statement has parameters (" + std::to_string(unnamed.size()) +
                                ")");
        } else {
            for (int p = 0; p < count && position < 0; ++p) {
                const QString pname = plainParamName(QString::fromStdString(statement.parameterName(p)));
                // Parameters with the reserved prefix are skipped, so a client item can never bind
                // one of them, even one with a matching name.
                if (!reservedPrefix.isEmpty() && pname.startsWith(reservedPrefix))
                    continue;
                if (pname.compare(name, Qt::CaseInsensitive) == 0)
                    position = p;
            }
            if (position < 0)
                throw CallError("Parameter not found: " + name.toStdString());
        }
        // A named parameter may stand more than once in the text; SQLite gives it one position.
        statement.bind(position, value);
    }
}

// Lists one entry per statement parameter; unnamed ones get an empty name. Type, direction and
// value are the same fixed entries for every parameter.
QJsonArray describeParams(const db::Statement &statement)
{
    QJsonArray list;
    for (int p = 0; p < statement.parameterCount(); ++p) {
        const std::string raw = statement.parameterName(p);
        list.append(
            QJsonObject{{QStringLiteral("name"), isUnnamed(raw) ? QString() : plainParamName(qstr(raw))},
                        {QStringLiteral("type"), 0},
                        {QStringLiteral("direction"), 1},
                        {QStringLiteral("value"), QJsonValue::Null}});
    }
    return list;
}

} // namespace qlkb::appserver
