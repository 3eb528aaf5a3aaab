#pragma once

#include "server_core/log_text.h"

#include <QDateTime>
#include <QObject>
#include <QString>

#include <functional>

namespace qlkb::server {

// What a start of the server takes from the control window.
struct ServerStartOptions
{
    int databaseSessions = 3; // 0: one session per client
    bool requestLogging = true;
    QString connectionString;
    // In seconds, 0 for none: see ServerSettings.
    int statementTimeLimit = 30;
    int idleTransactionLimit = 60;
};

// The board server as the control logic sees it. Implemented over the board server; used on the main
// thread only.
class ServerEngine
{
public:
    virtual ~ServerEngine() = default;
    // Opens the database and starts listening. True when listening. The engine logs the start itself,
    // and a failure ("Socket Error: ..." and the like) whatever the request-logging switch says.
    virtual bool start(const ServerStartOptions &options) = 0;
    // Why the last start failed.
    virtual QString lastError() const = 0;
    // Opens the database once and closes it again. Empty on success, else the reason.
    virtual QString testConnection(const QString &connectionString) = 0;
    // Stops listening and drops every client connection; the engine logs the stop.
    virtual void stop() = 0;
    virtual bool isRunning() const = 0;
    // The database sessions in use while running, after the server's own limits (0: one per client).
    virtual int databaseSessions() const = 0;
    virtual int connectionCount() const = 0;
    // Takes effect at once, also while the server runs.
    virtual void setRequestLogging(bool on) = 0;
};

// How the window shows the server's state.
struct ServerView
{
    bool running = false;
    QString caption;          // window caption
    QString statusText;       // status bar
    QString connectionString; // shown while running, empty otherwise
};

// The caption that reports a start and a stop; their time is serverTimeText().
QString serverCaption(bool running, int databaseSessions);

// Starts and stops the server on the operator's commands and reports each change as a view. The engine
// logs its own start, stop and failures; this logs the failed connection test, and request-log lines of
// others while request logging is on. Main thread only. Questions to the operator go through
// `ask` (true for Yes).
class ServerController : public QObject
{
    Q_OBJECT
public:
    using Ask = std::function<bool(const QString &question)>;
    // Chooses a new connection string starting from the given one; empty when nothing was chosen.
    using ChooseConnection = std::function<QString(const QString &current)>;

    static const QString stopQuestion;

    ServerController(ServerEngine &engine, Ask ask, QObject *parent = nullptr);

    bool isRunning() const { return m_engine.isRunning(); }
    ServerView view() const { return m_view; }
    QString connectionString() const { return m_connectionString; }
    void setConnectionString(const QString &connectionString) { m_connectionString = connectionString; }
    // In seconds, for the next starts (see ServerStartOptions).
    void setTimeLimits(int statementTimeLimit, int idleTransactionLimit)
    {
        m_statementTimeLimit = statementTimeLimit;
        m_idleTransactionLimit = idleTransactionLimit;
    }

    // Starts a stopped server, stops a running one; with clients connected the stop is asked first.
    void toggle(int databaseSessions, bool requestLogging);
    // Stop, choose a connection (`choose` gives the starting string back when the operator cancels, empty
    // when there is nothing to choose), test it, start again with it. True when the server runs
    // afterwards; a failed test is logged and leaves the old string and a stopped server.
    bool editConnection(int databaseSessions, bool requestLogging, const ChooseConnection &choose);
    void setRequestLogging(bool on);

    // A line of the request log made outside the board server: logged only while request logging is on.
    void requestLogLine(const QString &line);

signals:
    void viewChanged(const qlkb::server::ServerView &view);

private:
    void show(ServerView view);

    ServerEngine &m_engine;
    Ask m_ask;
    QString m_connectionString;
    bool m_requestLogging = true;
    int m_statementTimeLimit = ServerStartOptions{}.statementTimeLimit;
    int m_idleTransactionLimit = ServerStartOptions{}.idleTransactionLimit;
    ServerView m_view;
};

} // namespace qlkb::server
