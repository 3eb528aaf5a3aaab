#include "server_app/server_control.h"

#include <utility>

namespace qlkb::server {

const QString ServerController::stopQuestion = QStringLiteral("当前有用户连接。 \n停止服务?");

QString serverCaption(bool running, int databaseSessions)
{
    const QString title = QStringLiteral("青岚看板网络版服务器端");
    if (!running)
        return title + QStringLiteral(" 未启动");
    if (databaseSessions != 0)
        return title + QStringLiteral(" using ") + QString::number(databaseSessions) +
               QStringLiteral(" pooled Database Sessions");
    return title + QStringLiteral(" using ") + QStringLiteral(" Persistent Database Sessions");
}

ServerController::ServerController(ServerEngine &engine, Ask ask, QObject *parent)
    : QObject(parent), engine_(engine), ask_(std::move(ask))
{
    view_.caption = QStringLiteral("青岚看板网络版服务器端");
}

void ServerController::show(ServerView view)
{
    view_ = std::move(view);
    emit viewChanged(view_);
}

void ServerController::toggle(int databaseSessions, bool requestLogging)
{
    if (engine_.isRunning()) {
        if (engine_.connectionCount() > 0 && !ask_(stopQuestion))
            return;
        engine_.stop();
        const QString now = serverTimeText(QDateTime::currentDateTime());
        show(ServerView{
            false, serverCaption(false, databaseSessions), QStringLiteral("服务停止于") + now, {}});
        return;
    }
    setRequestLogging(requestLogging);
    if (connectionString_.isEmpty())
        return; // nothing to open: the server stays stopped without a word
    if (!engine_.start(ServerStartOptions{databaseSessions, requestLogging, connectionString_}))
        return;
    const QString now = serverTimeText(QDateTime::currentDateTime());
    show(ServerView{true, serverCaption(true, engine_.databaseSessions()),
                    QStringLiteral("服务启动于 ") + now, connectionString_});
}

bool ServerController::editConnection(int databaseSessions, bool requestLogging,
                                      const ChooseConnection &choose)
{
    if (engine_.isRunning()) {
        toggle(databaseSessions, requestLogging);
        if (engine_.isRunning())
            return true; // the operator kept the connected clients
    }
    const QString chosen = choose(connectionString_);
    if (chosen.isEmpty())
        return engine_.isRunning();
    if (const QString error = engine_.testConnection(chosen); !error.isEmpty()) {
        emit logLine(QStringLiteral("General Error: ") + error);
        return engine_.isRunning();
    }
    connectionString_ = chosen;
    toggle(databaseSessions, requestLogging);
    return engine_.isRunning();
}

void ServerController::setRequestLogging(bool on)
{
    requestLogging_ = on;
    engine_.setRequestLogging(on);
}

void ServerController::requestLogLine(const QString &line)
{
    if (requestLogging_)
        emit logLine(line);
}

} // namespace qlkb::server
