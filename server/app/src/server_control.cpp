/*
 * Drives the server's start and stop from the window. toggle and editConnection call the engine,
 * and show publishes the resulting ServerView through viewChanged. The controller holds the
 * connection string and time limits it starts with. It also holds its own request-logging flag,
 * which decides whether requestLogLine writes anything. The Ask callback is consulted before a
 * server with clients is stopped, and a false answer cancels the stop.
 */
#include "server_app/server_control.h"

#include <utility>

namespace qlkb::server {

const QString ServerController::stopQuestion = QStringLiteral("当前有用户连接。 \n停止服务?");

QString serverCaption(bool running, int databaseSessions)
{
    const QString title = QStringLiteral("青岚看板网络版服务器端");
    if (!running)
        return title + QStringLiteral(" 未启动");
    // A nonzero count gives, for example, "... using 3 pooled Database Sessions". A count of 0
    // gives the persistent wording.
    if (databaseSessions != 0)
        return title + QStringLiteral(" using ") + QString::number(databaseSessions) +
               QStringLiteral(" pooled Database Sessions");
    return title + QStringLiteral(" using ") + QStringLiteral(" Persistent Database Sessions");
}

ServerController::ServerController(ServerEngine &engine, Ask ask, QObject *parent)
    : QObject(parent), m_engine(engine), m_ask(std::move(ask))
{
    m_view.caption = QStringLiteral("青岚看板网络版服务器端");
}

void ServerController::show(ServerView view)
{
    m_view = std::move(view);
    emit viewChanged(m_view);
}

void ServerController::toggle(int databaseSessions, bool requestLogging)
{
    if (m_engine.isRunning()) {
        // Stopping while clients are connected needs the operator's yes. A no leaves the server
        // and the view as they were.
        if (m_engine.connectionCount() > 0 && !m_ask(stopQuestion))
            return;
        m_engine.stop();
        const QString now = serverTimeText(QDateTime::currentDateTime());
        show(ServerView{
            false, serverCaption(false, databaseSessions), QStringLiteral("服务停止于") + now, {}});
        return;
    }
    // The logging choice is applied even when no start follows.
    setRequestLogging(requestLogging);
    if (m_connectionString.isEmpty())
        return; // nothing to open: the server stays stopped without a word
    if (!m_engine.start(ServerStartOptions{databaseSessions, requestLogging, m_connectionString,
                                           m_statementTimeLimit, m_idleTransactionLimit}))
        return;
    const QString now = serverTimeText(QDateTime::currentDateTime());
    show(ServerView{true, serverCaption(true, m_engine.databaseSessions()),
                    QStringLiteral("服务启动于 ") + now, m_connectionString});
}

bool ServerController::editConnection(int databaseSessions, bool requestLogging,
                                      const ChooseConnection &choose)
{
    if (m_engine.isRunning()) {
        // A running server is stopped through toggle first. If the operator declined, the chooser
        // is never shown and the result is true.
        toggle(databaseSessions, requestLogging);
        if (m_engine.isRunning())
            return true; // the operator kept the connected clients
    }
    const QString chosen = choose(m_connectionString);
    // An empty choice means cancelled. The result only reports whether the server runs, which is
    // false after the stop above.
    if (chosen.isEmpty())
        return m_engine.isRunning();
    // The chosen string is tried before it is kept. On failure the error is logged and the
    // previous string stays.
    if (const QString error = m_engine.testConnection(chosen); !error.isEmpty()) {
        writeServerLog(QStringLiteral("General Error: ") + error);
        return m_engine.isRunning();
    }
    m_connectionString = chosen;
    // The server is stopped at this point, so toggle starts it with the new string.
    toggle(databaseSessions, requestLogging);
    return m_engine.isRunning();
}

void ServerController::setRequestLogging(bool on)
{
    m_requestLogging = on;
    m_engine.setRequestLogging(on);
}

void ServerController::requestLogLine(const QString &line)
{
    if (m_requestLogging)
        writeServerLog(line);
}

} // namespace qlkb::server
