/*
 * Turns requests from both transports into a MobileRequest, which is a call name plus a JSON array
 * of arguments, and converts those arguments on demand. parseTcpRequest reads an object with a
 * "call" text and an optional "_parameters" array. parseHttpRequest takes the URL path segments:
 * the first names the call and the rest become percent-decoded text arguments, followed by any
 * "_parameters" items from a JSON body. Both parsers go through parseJsonText, which caps size and
 * nesting before Qt parses. The accessors text, integer and json coerce one argument by index,
 * treating undefined or null as absent.
 */
#include "appserver_core/mobile_request.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QStringDecoder>

#include <cmath>

namespace qlkb::appserver {

namespace {

constexpr int kMaxNesting = 1024;

// The depth of nested arrays and objects, counted without parsing (strings skipped), so that a deep text
// is refused before a parser recurses through it.
bool nestingWithin(const QByteArray &json, int limit)
{
    // The depth count is a plain scan, so a deep text costs no recursion.
    int depth = 0;
    bool inString = false;
    for (qsizetype i = 0; i < json.size(); ++i) {
        const char c = json.at(i);
        if (inString) {
            // An escape skips the next character, so \" inside a string does not end it.
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > limit)
                return false;
        } else if (c == ']' || c == '}') {
            // Closers only lower the count; balance is left for the parser to judge.
            --depth;
        }
    }
    return true;
}

} // namespace

QJsonValue parseJsonText(const QByteArray &json, const char *what)
{
    if (static_cast<std::size_t>(json.size()) > kMaxRequestJsonBytes)
        throw RequestError(std::string(what) + " longer than " + std::to_string(kMaxRequestJsonBytes) +
                           " bytes");
    if (!nestingWithin(json, kMaxNesting))
        throw RequestError(std::string(what) + " nested deeper than " + std::to_string(kMaxNesting) +
                           " levels");
    // QJsonDocument takes only arrays and objects at the top; wrap the text so any value parses.
    QByteArray wrapped;
    wrapped.reserve(json.size() + 2);
    // For example, the text 42 becomes [42], an array holding one value.
    wrapped.append('[').append(json).append(']');
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(wrapped, &error);
    // The size check refuses texts that are several values: "1,2" wraps to [1,2], which parses but
    // holds two.
    if (error.error != QJsonParseError::NoError || !doc.isArray() || doc.array().size() != 1)
        throw RequestError(std::string(what) + " is not valid JSON" +
                           (error.error != QJsonParseError::NoError
                                ? ": " + error.errorString().toStdString() + " at offset " +
                                      std::to_string(std::max<qsizetype>(0, error.offset - 1))
                                : std::string()));
    return doc.array().at(0);
}

QString MobileRequest::text(int i) const
{
    const QJsonValue v = arguments.at(i);
    switch (v.type()) {
    case QJsonValue::String:
        return v.toString();
    case QJsonValue::Double: {
        const double d = v.toDouble();
        // Whole numbers below 9e15 in size print without fraction or exponent, so 3.0 gives "3";
        // others use 17 significant digits, so 2.5 gives "2.5".
        if (std::trunc(d) == d && std::fabs(d) < 9.0e15)
            return QString::number(static_cast<qint64>(d));
        return QString::number(d, 'g', 17);
    }
    case QJsonValue::Bool:
        return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    // Null, arrays, objects and absent arguments all give an empty string.
    default:
        return {};
    }
}

qint64 MobileRequest::integer(int i, qint64 fallback) const
{
    const QJsonValue v = arguments.at(i);
    // Absent, null or blank arguments take the fallback; a number with a fraction, such as 1.5 or
    // "1.5", throws.
    if (v.isUndefined() || v.isNull())
        return fallback;
    if (v.isDouble()) {
        const double d = v.toDouble();
        if (std::trunc(d) == d && std::fabs(d) < 9.0e15)
            return static_cast<qint64>(d);
    } else if (v.isString()) {
        const QString s = v.toString().trimmed();
        if (s.isEmpty())
            return fallback;
        bool ok = false;
        const qint64 n = s.toLongLong(&ok);
        if (ok)
            return n;
    }
    // The message counts arguments from 1, so index 0 is "argument 1".
    throw RequestError("argument " + std::to_string(i + 1) + " of " + call.toStdString() +
                       " is not a whole number");
}

QJsonValue MobileRequest::json(int i) const
{
    const QJsonValue v = arguments.at(i);
    if (v.isUndefined() || v.isNull())
        return QJsonValue::Null;
    // A string argument is treated as JSON text: the string "[1,2]" yields the array [1,2], and a
    // blank string yields null.
    if (v.isString()) {
        const QByteArray bytes = v.toString().toUtf8();
        if (bytes.trimmed().isEmpty())
            return QJsonValue::Null;
        const std::string what = "argument " + std::to_string(i + 1) + " of " + call.toStdString();
        return parseJsonText(bytes, what.c_str());
    }
    return v;
}

QString plainCallName(const QString &call)
{
    const QString prefix = QLatin1String(kServerClassName) + u'.';
    // The prefix is the server class name and a dot, matched without regard to case, so both
    // "<class>.AS_Execute" and "AS_Execute" give "AS_Execute".
    if (call.startsWith(prefix, Qt::CaseInsensitive))
        return call.mid(prefix.size());
    return call;
}

MobileRequest parseTcpRequest(const QByteArray &json)
{
    const QJsonValue value = parseJsonText(json, "request");
    if (!value.isObject())
        throw RequestError("request is not a JSON object");
    const QJsonObject object = value.toObject();
    const QJsonValue call = object.value(QLatin1String("call"));
    if (!call.isString() || call.toString().isEmpty())
        throw RequestError("request without a \"call\" text");
    MobileRequest request;
    request.call = plainCallName(call.toString());
    const QJsonValue params = object.value(QLatin1String("_parameters"));
    if (!params.isUndefined() && !params.isNull()) {
        if (!params.isArray())
            throw RequestError("\"_parameters\" of a request must be an array");
        request.arguments = params.toArray();
    }
    return request;
}

QString decodePathSegment(const QByteArray &segment)
{
    QByteArray bytes;
    bytes.reserve(segment.size());
    for (qsizetype i = 0; i < segment.size(); ++i) {
        const char c = segment.at(i);
        if (c != '%') {
            bytes.append(c);
            continue;
        }
        const auto hex = [](char h) -> int {
            if (h >= '0' && h <= '9')
                return h - '0';
            if (h >= 'a' && h <= 'f')
                return h - 'a' + 10;
            if (h >= 'A' && h <= 'F')
                return h - 'A' + 10;
            return -1;
        };
        // A '%' needs two hex digits after it: "%2F" gives '/', while a trailing "%4" or "%zz"
        // throws. A '+' is kept as it is.
        const int hi = i + 2 < segment.size() ? hex(segment.at(i + 1)) : -1;
        const int lo = hi >= 0 ? hex(segment.at(i + 2)) : -1;
        if (lo < 0)
            throw RequestError("bad percent-encoding in the URL");
        bytes.append(static_cast<char>(hi * 16 + lo));
        i += 2;
    }
    QStringDecoder decoder(QStringDecoder::Utf8);
    QString text = decoder.decode(bytes);
    // Decoded bytes must form valid UTF-8; an invalid sequence throws rather than being replaced.
    if (decoder.hasError())
        throw RequestError("URL argument is not UTF-8");
    return text;
}

MobileRequest parseHttpRequest(const QList<QByteArray> &segments, const QByteArray &body)
{
    if (segments.isEmpty() || segments.first().isEmpty())
        throw RequestError("no call named in the URL");
    MobileRequest request;
    request.call = plainCallName(decodePathSegment(segments.first()));
    // URL arguments are always strings, which is why integer() and json() also accept text.
    for (qsizetype i = 1; i < segments.size(); ++i)
        request.arguments.append(decodePathSegment(segments.at(i)));
    // Body parameters are appended after the URL ones: path segments AS_GetRecords/dsp1 with body
    // {"_parameters":[-1,0]} give arguments ["dsp1",-1,0].
    if (!body.trimmed().isEmpty()) {
        const QJsonValue value = parseJsonText(body, "request body");
        const QJsonValue params = value.isObject() ? value.toObject().value(QLatin1String("_parameters"))
                                                   : QJsonValue(QJsonValue::Undefined);
        if (!params.isArray())
            throw RequestError("request body must be {\"_parameters\": [...]}");
        for (const QJsonValue &item : params.toArray())
            request.arguments.append(item);
    }
    return request;
}

} // namespace qlkb::appserver
