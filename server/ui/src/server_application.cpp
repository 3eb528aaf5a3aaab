/*
 * A QApplication whose notify catches exceptions thrown by event handlers and writes them to an
 * error log as "General Error: " lines, so they do not escape the event loop. With no log set it
 * behaves exactly like a plain QApplication.
 */
#include "server_ui/server_application.h"

#include <exception>
#include <utility>

namespace qlkb::server {

ServerApplication::ServerApplication(int &argc, char **argv) : QApplication(argc, argv) {}

void ServerApplication::setErrorLog(std::function<void(const QString &line)> log)
{
    m_errorLog = std::move(log);
}

bool ServerApplication::notify(QObject *receiver, QEvent *event)
{
    // With no log set there is no try block, so exceptions propagate as usual.
    if (!m_errorLog)
        return QApplication::notify(receiver, event);
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception &e) {
        m_errorLog(QStringLiteral("General Error: ") + QString::fromLocal8Bit(e.what()));
    } catch (...) {
        m_errorLog(QStringLiteral("General Error: unknown error"));
    }
    // After a caught exception, the event is reported as not handled.
    return false;
}

} // namespace qlkb::server
