/*
 * Runs the server headless. A ServerConfig is built from fixed service defaults, overridden by
 * environment variables. BoardServer is started and serves until a stop signal arrives. An
 * unreadable variable or a failed start is logged and ends the run with 1 before serving begins.
 * The stop signal stops the server before quitting the event loop.
 */
#include "server_app/service_mode.h"

#include "server_core/board_server.h"
#include "server_core/log_text.h"

#include "log/message_handler.h"
#include "log/stderr_sink.h"
#include "net/port_override.h"
#include "process/stop_signals.h"

#include <QCoreApplication>

#include <optional>

namespace qlkb::server {

namespace {
// The whole number 0..maximum in environment variable `name`, `fallback` when it is unset or empty;
// nullopt (with the line for the operator) for anything else.
std::optional<int> numberFromEnvironment(const char *name, int fallback, int maximum)
{
    const QString text = qEnvironmentVariable(name).trimmed();
    if (text.isEmpty())
        return fallback;
    bool ok = false;
    // toInt refuses text such as "30s" or "1.5", which is reported like a value out of range.
    const int value = text.toInt(&ok);
    if (ok && value >= 0 && value <= maximum)
        return value;
    writeServerLog(QStringLiteral("%1 is not a whole number from 0 to %2: %3")
                       .arg(QLatin1String(name))
                       .arg(maximum)
                       .arg(text));
    return std::nullopt;
}
} // namespace

int runServiceMode()
{
    // The log is stderr: the server's lines as it produces them, and the start-up's own.
    log::Route logRoute(lcServerLog().categoryName(), &log::writeToStderr);

    ServerConfig config;
    config.connectionString = QString::fromLatin1(kServiceConnectionString);
    config.sessionCount = kServiceSessions;
    config.requestLogging = true;
    QString portError;
    // Unlike the desktop engine, which keeps the port error until a start, the service ends at
    // once on a bad port variable.
    const std::optional<quint16> port = net::portFromEnvironment(&portError);
    if (!port) {
        writeServerLog(portError);
        return 1;
    }
    config.port = *port;
    if (const QString sessions = qEnvironmentVariable(kSessionsVariable).trimmed(); !sessions.isEmpty()) {
        bool ok = false;
        // Only the number form is checked here. For example, "three" is logged and the run ends
        // with 1.
        config.sessionCount = sessions.toInt(&ok);
        if (!ok) {
            writeServerLog(QStringLiteral("%1 must be a number of sessions, not \"%2\"")
                               .arg(QLatin1String(kSessionsVariable), sessions));
            return 1;
        }
    }
    // Each fallback is the config's own default divided by 1000, so an unset variable keeps that
    // default.
    const auto statementLimit = numberFromEnvironment(
        kStatementTimeLimitVariable, config.statementTimeLimitMs / 1000, kLongestTimeLimitSeconds);
    const auto idleLimit = numberFromEnvironment(
        kIdleTransactionLimitVariable, config.idleTransactionLimitMs / 1000, kLongestTimeLimitSeconds);
    // Both variables are read before either failure ends the run, so every bad one reaches the
    // log.
    if (!statementLimit || !idleLimit)
        return 1;
    config.statementTimeLimitMs = *statementLimit * 1000;
    config.idleTransactionLimitMs = *idleLimit * 1000;

    BoardServer server;
    if (!server.start(config))
        return 1;
    // The port is logged only after start succeeded, as the server reports it.
    writeServerLog(QStringLiteral("Listening on port %1").arg(server.serverPort()));

    process::StopSignals stopSignals;
    // The server is the connection's context, so the handler runs on its thread and stops the
    // server before the event loop ends.
    QObject::connect(&stopSignals, &process::StopSignals::received, &server, [&server] {
        server.stop();
        QCoreApplication::quit();
    });
    return QCoreApplication::exec();
}

} // namespace qlkb::server
