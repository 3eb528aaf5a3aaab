/*
 * Runs the board server without a window. It builds a config with the service database, session
 * count and request logging, applies any QLKB_SERVER_PORT override, and sends every server log
 * line to stderr. The signal handler only sets an atomic flag, and a 100 ms timer on the event
 * loop sees the flag and stops both the server and the loop.
 */
#include "server_core/ServiceMode.h"

#include "server_core/BoardServer.h"

#include <QCoreApplication>
#include <QTimer>

#include <atomic>
#include <csignal>
#include <cstdio>

namespace qlkb::server {

namespace {
std::atomic<bool> g_stopRequested{false};

extern "C" void onStopSignal(int)
{
    g_stopRequested = true;
}

void toStderr(const QString &line)
{
    const QByteArray bytes = line.toUtf8();
    std::fprintf(stderr, "%s\n", bytes.constData());
    // Flushed per line, so output is not held back in a buffer when stderr is redirected.
    std::fflush(stderr);
}
} // namespace

bool hasServiceSwitch(const QStringList &arguments)
{
    // Starts at 1 to skip the program name.
    for (qsizetype i = 1; i < arguments.size(); ++i)
        if (arguments[i].compare(QLatin1String("-service"), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

int runServiceMode()
{
    ServerConfig config;
    config.connectionString = QString::fromLatin1(kServiceConnectionString);
    config.sessionCount = kServiceSessions;
    config.requestLogging = true;
    const QByteArray portText = qgetenv(kPortVariable);
    if (!portText.isEmpty()) {
        bool ok = false;
        // Blanks around the number are trimmed, so " 8080 " gives port 8080. "70000", "0" or "abc"
        // end the process with exit code 1.
        const uint port = portText.trimmed().toUInt(&ok);
        if (!ok || port == 0 || port > 65535) {
            toStderr(QStringLiteral("%1 must be a port number 1..65535, not \"%2\"")
                         .arg(QLatin1String(kPortVariable), QString::fromLocal8Bit(portText)));
            return 1;
        }
        config.port = static_cast<quint16>(port);
    }

    BoardServer server;
    QObject::connect(&server, &BoardServer::logLine, &server, &toStderr);
    if (!server.start(config))
        return 1;
    toStderr(QStringLiteral("Listening on port %1").arg(server.serverPort()));

    std::signal(SIGTERM, onStopSignal);
    std::signal(SIGINT, onStopSignal);
    QTimer stopPoll;
    QObject::connect(&stopPoll, &QTimer::timeout, &server, [&server] {
        if (g_stopRequested) {
            server.stop();
            QCoreApplication::quit();
        }
    });
    stopPoll.start(100);
    return QCoreApplication::exec();
}

} // namespace qlkb::server
