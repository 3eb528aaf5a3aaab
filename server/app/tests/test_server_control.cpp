/*
 * QtTest suite for ServerController against the shared RecordingEngine, with a question callback
 * that records each question and returns the answer field. Instead of a signal spy, each test
 * captures the server log category through a log route held in ServerLogLines. The tests expect
 * the controller itself to write nothing there on a start, a stop or a failed start. They cover
 * starting and stopping, the time limits passed on each start, request logging, the stop question
 * with clients connected, failed and empty starts, and the whole editConnection flow, including a
 * yes to the question.
 */
#include "log/message_handler.h"
#include "recording_engine.h"
#include "server_app/server_control.h"
#include "server_core/log_text.h"

#include <QSignalSpy>
#include <QtTest>

using qlkb::server::ServerController;
using qlkb::server::ServerEngine;
using qlkb::server::ServerStartOptions;
using qlkb::server::testing::RecordingEngine;

class ServerControlTest : public QObject
{
    Q_OBJECT

    RecordingEngine engine;
    QStringList questions;
    bool answer = false;

    // Each controller gets the default SQLite string and is parented to the test object.
    ServerController *make()
    {
        auto *controller = new ServerController(
            engine,
            [this](const QString &q) {
                questions.append(q);
                return answer;
            },
            this);
        controller->setConnectionString(QStringLiteral("Provider=SQLite;Data Source=QLBillboard.db"));
        return controller;
    }

    // The server log's lines while it lives; the controller logs on this thread.
    struct ServerLogLines
    {
        // Declared before route, so the list is built before the route that appends to it, members
        // being built in declaration order.
        QStringList lines;
        // Route for the server log category whose sink appends each line to lines.
        qlkb::log::Route route{qlkb::server::lcServerLog().categoryName(),
                               [this](const QString &line) { lines.append(line); }};
        qsizetype size() const { return lines.size(); }
    };

private slots:
    void init()
    {
        engine = RecordingEngine();
        questions.clear();
        answer = false;
    }

    void startAndStopShowTheirState()
    {
        ServerController *c = make();
        ServerLogLines log;
        // Starting with 3 sessions passes the default connection string to the engine.
        c->toggle(3, true);
        QVERIFY(engine.running);
        QCOMPARE(engine.starts.first().databaseSessions, 3);
        QCOMPARE(engine.starts.first().connectionString,
                 QStringLiteral("Provider=SQLite;Data Source=QLBillboard.db"));
        QCOMPARE(c->view().caption,
                 QStringLiteral("青岚看板网络版服务器端 using 3 pooled Database Sessions"));
        QVERIFY(c->view().statusText.startsWith(QStringLiteral("服务启动于 ")));
        QCOMPARE(c->view().connectionString, c->connectionString());

        c->toggle(3, true);
        QVERIFY(!engine.running);
        QVERIFY(questions.isEmpty()); // nobody connected: no question
        QCOMPARE(c->view().caption, QStringLiteral("青岚看板网络版服务器端 未启动"));
        QVERIFY(c->view().statusText.startsWith(QStringLiteral("服务停止于")));
        QVERIFY(!c->view().statusText.startsWith(QStringLiteral("服务停止于 ")));
        QVERIFY(c->view().connectionString.isEmpty());
        // In both directions, nothing from the controller reaches the server log.
        QCOMPARE(log.size(), 0); // the engine logs its start and stop
    }

    void timeLimitsReachEveryStart()
    {
        ServerController *c = make();
        c->toggle(3, true);
        // Without setTimeLimits, starts carry 30 and 60.
        QCOMPARE(engine.starts.last().statementTimeLimit, 30);
        QCOMPARE(engine.starts.last().idleTransactionLimit, 60);
        c->toggle(3, true);
        // Set while stopped, after the second toggle stopped the server. The third toggle makes
        // the second start, which carries 5 and 0.
        c->setTimeLimits(5, 0);
        c->toggle(3, true);
        QCOMPARE(engine.starts.size(), 2);
        QCOMPARE(engine.starts.last().statementTimeLimit, 5);
        QCOMPARE(engine.starts.last().idleTransactionLimit, 0);
    }

    void persistentSessionsAndSilentLogging()
    {
        ServerController *c = make();
        ServerLogLines log;
        c->toggle(0, false);
        QCOMPARE(c->view().caption,
                 QStringLiteral("青岚看板网络版服务器端 using  Persistent Database Sessions"));
        QVERIFY(!engine.requestLogging);
        // With request logging off, requestLogLine writes nothing to the server log.
        c->requestLogLine(QStringLiteral("hidden"));
        QCOMPARE(log.size(), 0);
        // Switching logging on takes effect at once.
        c->setRequestLogging(true);
        QVERIFY(engine.requestLogging);
        c->requestLogLine(QStringLiteral("x"));
        QCOMPARE(log.size(), 1);
    }

    void stoppingWithClientsAsksFirst()
    {
        ServerController *c = make();
        c->toggle(3, true);
        engine.connections = 2;
        answer = false;
        c->toggle(3, true);
        // With two clients and the answer no, the question is asked once and nothing stops.
        QCOMPARE(questions, QStringList{ServerController::stopQuestion});
        QVERIFY(engine.running);
        QCOMPARE(engine.connections, 2);
        QVERIFY(c->view().running);

        answer = true;
        // A yes lets the same toggle stop the server.
        c->toggle(3, true);
        QVERIFY(!engine.running);
        QVERIFY(!c->view().running);
    }

    void aFailedStartChangesNothing()
    {
        ServerController *c = make();
        ServerLogLines log;
        QSignalSpy views(c, &ServerController::viewChanged);
        engine.startError = QStringLiteral("Socket Error: The address is already in use");
        c->toggle(3, true);
        // A failed start writes no controller line and emits no viewChanged, and the view stays
        // stopped.
        QCOMPARE(log.size(), 0); // the engine reports its own failure
        QCOMPARE(views.size(), 0);
        QVERIFY(!c->view().running);
    }

    void anEmptyConnectionStringStartsNothing()
    {
        ServerController *c = make();
        ServerLogLines log;
        c->setConnectionString({});
        c->toggle(3, true);
        QVERIFY(engine.starts.isEmpty());
        QCOMPARE(log.size(), 0);
    }

    void editingTheConnection()
    {
        ServerController *c = make();
        ServerLogLines log;
        const QString original = c->connectionString();
        const QString other = QStringLiteral("Provider=SQLite;Data Source=other.db");
        // Builds a chooser that ignores the current string and returns the given one.
        auto choose = [](QString result) { return [result](const QString &) { return result; }; };

        // A good new string: stop, test, start with it.
        c->toggle(3, true);
        // The running server is stopped, the new string is tested once, and the server is started
        // with it.
        QVERIFY(c->editConnection(3, true, choose(other)));
        QCOMPARE(engine.tested, QStringList{other});
        QCOMPARE(engine.starts.last().connectionString, other);
        QCOMPARE(c->connectionString(), other);

        // Cancel gives the starting string back: the server comes up again with it.
        QVERIFY(c->editConnection(3, true, [](const QString &current) { return current; }));
        QCOMPARE(engine.starts.last().connectionString, other);

        // A string that does not open: logged, old string kept, server stopped.
        engine.testError = QStringLiteral("file not found: nowhere.db");
        QVERIFY(
            !c->editConnection(3, false, choose(QStringLiteral("Provider=SQLite;Data Source=nowhere.db"))));
        // The test failure reaches the server log with a General Error prefix, and the previous
        // string is kept.
        QCOMPARE(log.lines.last(), QStringLiteral("General Error: file not found: nowhere.db"));
        QCOMPARE(c->connectionString(), other);
        QVERIFY(!engine.running);

        // Nothing to choose from and nothing chosen: stays stopped.
        c->setConnectionString({});
        QVERIFY(!c->editConnection(3, true, choose({})));
        QVERIFY(!engine.running);

        // The operator keeps the clients: nothing happens, the server still runs.
        c->setConnectionString(original);
        engine.testError.clear();
        c->toggle(3, true);
        engine.connections = 1;
        answer = false;
        bool chooserCalled = false;
        // With a client connected and the answer no, the chooser is never called, and the server
        // keeps running.
        QVERIFY(c->editConnection(3, true, [&](const QString &s) {
            chooserCalled = true;
            return s;
        }));
        QVERIFY(!chooserCalled);
        QVERIFY(engine.running);

        // Yes: asked once, stopped, edited, started again.
        questions.clear();
        // With the answer yes, the question is asked once, the chooser is called, and the server
        // comes back up.
        answer = true;
        QVERIFY(c->editConnection(3, true, [&](const QString &s) {
            chooserCalled = true;
            return s;
        }));
        QCOMPARE(questions.size(), 1);
        QVERIFY(chooserCalled);
        QVERIFY(engine.running);
    }
};

QTEST_GUILESS_MAIN(ServerControlTest)
#include "test_server_control.moc"
