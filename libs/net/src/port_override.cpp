/*
 * Turns the text of the port variable into a port number, giving the default for blank text and
 * nullopt plus a message for the operator otherwise.
 */
#include "net/port_override.h"

#include <algorithm>

namespace qlkb::net {

std::optional<quint16> parsePortOverride(const QString &value, QString *error)
{
    const QString text = value.trimmed();
    if (text.isEmpty())
        return kDefaultPort;
    // Five digits at most keeps toUInt from overflowing; signs and inner blanks fail. "08080"
    // gives 8080, while "0" and "70000" pass this test and fail the range.
    const bool digitsOnly = text.size() <= 5 && std::all_of(text.begin(), text.end(),
                                                            [](QChar c) { return c >= u'0' && c <= u'9'; });
    const uint port = digitsOnly ? text.toUInt() : 0;
    if (port >= 1 && port <= 65535)
        return static_cast<quint16>(port);
    if (error)
        *error = QStringLiteral("%1 must be a port number 1..65535, not \"%2\"")
                     .arg(QLatin1String(kPortVariable), value);
    return std::nullopt;
}

std::optional<quint16> portFromEnvironment(QString *error)
{
    return parsePortOverride(qEnvironmentVariable(kPortVariable), error);
}

} // namespace qlkb::net
