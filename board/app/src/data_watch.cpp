/*
 * Watches the board's connection and its screen queries, writes each change worth telling to the
 * board log and keeps a status sign on the screens up to date. The constructor seeds the status
 * from the current connection flag, then wires flag changes, established sessions, server errors,
 * failed queries and fresh data into it. A lost connection is logged once until a session is
 * established again, and query failures are logged only while connected. When the sign clears
 * after any logged trouble, a single recovery line is written.
 */
#include "board_app/data_watch.h"

#include "board_app/board_log.h"

#include "board_screens/screen_controller.h"
#include "board_ui/board_screens.h"

namespace qlkb::board {

namespace {

QString statementPart(const QString &statement)
{
    // An empty statement adds nothing; otherwise its whitespace is simplified and it is put in
    // full-width parentheses, e.g. "select  *\n from t" becomes "（select * from t）".
    return statement.isEmpty() ? QString() : QStringLiteral("（%1）").arg(statement.simplified());
}

} // namespace

DataWatch::DataWatch(BoardConnection &connection, screens::ScreenController &controller,
                     screens::BoardScreens &screens, QObject *parent)
    : QObject(parent), m_connection(connection)
{
    // The status starts from the flag at construction, and the sign is pushed to the screens once
    // by hand, since the connection below only carries later changes.
    m_status.setConnected(connection.flag() == BoardConnection::Flag::Connected);
    screens.setStatusSign(m_status.sign());
    connect(&m_status, &screens::DataStatus::signChanged, &screens, &screens::BoardScreens::setStatusSign);
    connect(&m_status, &screens::DataStatus::signChanged, this, &DataWatch::onSignChanged);

    connect(&connection, &BoardConnection::flagChanged, this, &DataWatch::onFlagChanged);
    connect(&connection, &BoardConnection::sessionEstablished, this, &DataWatch::onSessionEstablished);
    connect(&connection.session(), &net::BoardSession::serverError, this, [](const QString &text) {
        writeBoardLog(QStringLiteral("服务器报告错误：") + text.simplified());
    });

    connect(&controller, &screens::ScreenController::queryFailed, this, &DataWatch::onQueryFailed);
    connect(&controller, &screens::ScreenController::freshDataShown, &m_status,
            &screens::DataStatus::freshDataShown);
}

QString DataWatch::serverAddress() const
{
    return QStringLiteral("%1:%2").arg(m_connection.host()).arg(m_connection.port());
}

void DataWatch::onFlagChanged(BoardConnection::Flag flag)
{
    const bool connected = flag == BoardConnection::Flag::Connected;
    // Only the first drop after a session has been established is logged; further flag changes
    // while still down, or failures before the first connection, write nothing.
    if (!connected && m_everConnected && !m_lost) {
        m_lost = true;
        m_troubleLogged = true;
        writeBoardLog(QStringLiteral("与数据服务器 %1 的连接已断开，每 %2 秒重试")
                          .arg(serverAddress())
                          .arg(BoardConnection::kReconnectIntervalMs / 1000));
    }
    m_status.setConnected(connected);
}

void DataWatch::onSessionEstablished()
{
    // The wording depends on whether a session was ever established before this one; the flags are
    // updated only after the line is written.
    writeBoardLog((m_everConnected ? QStringLiteral("已重新连接到数据服务器 %1")
                                   : QStringLiteral("已连接到数据服务器 %1"))
                      .arg(serverAddress()));
    m_everConnected = true;
    m_lost = false;
}

void DataWatch::onQueryFailed(const QString &statement, const QString &error)
{
    // Without a connection the queries are not even sent: the lost connection is the one thing to tell.
    if (m_connection.flag() != BoardConnection::Flag::Connected)
        return;
    writeBoardLog(QStringLiteral("数据查询失败：") + error.simplified() + statementPart(statement));
    m_troubleLogged = true;
    m_status.queryFailed(error);
}

// Logs like onQueryFailed but leaves the status sign and the trouble flag alone, so it never leads
// to a recovery line.
void DataWatch::otherQueryFailed(const QString &statement, const QString &error)
{
    if (m_connection.flag() != BoardConnection::Flag::Connected)
        return;
    writeBoardLog(QStringLiteral("数据查询失败：") + error.simplified() + statementPart(statement));
}

void DataWatch::onSignChanged(const QString &sign)
{
    // The recovery line needs trouble to have been logged first, so an empty sign at start-up or
    // after a silent change stays unlogged.
    if (sign.isEmpty() && m_troubleLogged) {
        m_troubleLogged = false;
        writeBoardLog(QStringLiteral("数据已恢复"));
    }
}

} // namespace qlkb::board
