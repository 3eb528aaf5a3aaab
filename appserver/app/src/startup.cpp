/*
 * Turns environment variables into the server's start-up settings and writes operator lines.
 * Variables are read through a lookup function that defaults to the process environment, so tests
 * can supply their own. The port and throttle values are checked in a fixed order, and the first
 * bad one stops parsing with its message.
 */
#include "appserver_app/startup.h"

#include <QDir>

namespace qlkb::appserver {

Q_LOGGING_CATEGORY(lcAppServerLog, "qlkb.appserver")

void writeAppServerLog(const QString &line)
{
    qCInfo(lcAppServerLog, "%s", qUtf8Printable(line));
}

namespace {

QString environmentVariable(const char *name)
{
    return qEnvironmentVariable(name);
}

// A whole number lo..hi from variable `name`, `fallback` when it is unset or blank.
std::optional<int> numberFrom(VariableLookup lookup, const char *name, int fallback, int lo, int hi,
                              QString *error)
{
    // Blanks around the value are ignored, so " 4211 " reads as 4211; a blank or unset variable
    // keeps the default.
    const QString text = lookup(name).trimmed();
    if (text.isEmpty())
        return fallback;
    bool ok = false;
    // toInt rejects trailing text, so "80a" fails, while "65536" parses but falls outside
    // 1..65535.
    const int value = text.toInt(&ok);
    if (ok && value >= lo && value <= hi)
        return value;
    *error = QStringLiteral("%1 must be a whole number from %2 to %3, not \"%4\"")
                 .arg(QLatin1String(name))
                 .arg(lo)
                 .arg(hi)
                 .arg(text);
    return std::nullopt;
}

} // namespace

QString databasePathIn(const QString &programFolder)
{
    // QDir::filePath puts exactly one separator between the parts, whether or not programFolder
    // ends in one.
    return QDir(programFolder).filePath(QLatin1String(kDatabaseFileName));
}

std::optional<AppServerConfig> configFromEnvironment(const QString &programFolder, QString *error,
                                                     VariableLookup lookup)
{
    if (!lookup)
        lookup = &environmentVariable;
    AppServerConfig config;
    config.databasePath = databasePathIn(programFolder).toStdString();
    // Each number is read only if the one before it succeeded, so *error holds the first fault.
    const auto tcp = numberFrom(lookup, kTcpPortVariable, config.tcpPort, 1, 65535, error);
    const auto http =
        tcp ? numberFrom(lookup, kHttpPortVariable, config.httpPort, 1, 65535, error) : std::nullopt;
    const auto window =
        http ? numberFrom(lookup, kThrottleSecondsVariable, config.throttleWindowSeconds, 1, 24 * 3600, error)
             : std::nullopt;
    if (!window)
        return std::nullopt;
    // These casts cannot truncate, because both ports were checked to lie in 1..65535.
    config.tcpPort = static_cast<std::uint16_t>(*tcp);
    config.httpPort = static_cast<std::uint16_t>(*http);
    config.throttleWindowSeconds = *window;
    return config;
}

bool headlessMode(VariableLookup lookup)
{
    if (!lookup)
        lookup = &environmentVariable;
    // Only the exact text 1, after trimming, forces headless mode.
    if (lookup(kHeadlessVariable).trimmed() == QLatin1String("1"))
        return true;
    return lookup("DISPLAY").isEmpty() && lookup("WAYLAND_DISPLAY").isEmpty() &&
           lookup("QT_QPA_PLATFORM").isEmpty();
}

} // namespace qlkb::appserver
