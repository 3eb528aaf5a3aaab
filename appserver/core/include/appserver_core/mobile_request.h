#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonValue>
#include <QString>

#include <cstddef>
#include <stdexcept>
#include <string>

namespace qlkb::appserver {

// A request that cannot be understood (malformed JSON, missing call, bad argument). Its message goes to
// the client as the error text.
class RequestError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The largest JSON text a request (TCP frame, HTTP body, or an argument given as JSON text) may be.
inline constexpr std::size_t kMaxRequestJsonBytes = 16u * 1024 * 1024;
// The server class every call belongs to.
inline constexpr char kServerClassName[] = "TServerMethods1";

// One call of a client: its name without the server class ("AS_GetRecords") and its arguments by position.
// Arguments that came as path segments of an HTTP request are strings; the readers below convert them.
struct MobileRequest
{
    QString call;
    QJsonArray arguments;

    // Argument i as text; a missing or null one gives "". Numbers are written in decimal.
    QString text(int i) const;
    // Argument i as a whole number: a number without fraction or a text holding one; `fallback` when it
    // is missing, null or an empty text. Throws RequestError otherwise.
    qint64 integer(int i, qint64 fallback) const;
    // Argument i as a JSON value: an array or object as it is, a text parsed as JSON (within the limits),
    // missing, null or an empty text as null. Throws RequestError for text that is no JSON.
    QJsonValue json(int i) const;
};

// The call name without a leading "TServerMethods1." (letter case of the class ignored).
QString plainCallName(const QString &call);

// The request of a TCP frame: {"call": "AS_GetRecords", "_parameters": [...]}. Throws RequestError.
MobileRequest parseTcpRequest(const QByteArray &json);

// The request of an HTTP call: `segments` are the path segments after /datasnap/rest/TServerMethods1/,
// still percent-encoded (the first is the call, the rest its first arguments); `body` is empty or
// {"_parameters": [...]}, whose items follow. Throws RequestError.
MobileRequest parseHttpRequest(const QList<QByteArray> &segments, const QByteArray &body);

// Percent-decoding of one path segment into UTF-8 text; throws RequestError on a bad escape or bad UTF-8.
QString decodePathSegment(const QByteArray &segment);

// A JSON text parsed with the request limits (size, nesting); throws RequestError naming the fault.
QJsonValue parseJsonText(const QByteArray &json, const char *what);

} // namespace qlkb::appserver
