/*
 * QtTest suite that drives ServerController against a recording engine and a question callback.
 * The callback records each question and answers with the answer field. Each test builds a
 * controller with make(), acts through toggle, editConnection and the logging calls, then checks
 * the engine's records, the controller's view and the lines emitted on logLine. init resets the
 * engine, the questions and the answer before every test, because these members live across all
 * test slots.
 */
#include "server_app/server_control.h"

#include <QSignalSpy>
#include <QtTest>

using qlkb::server::ServerController;
using qlkb::server::ServerEngine;
using qlkb::server::ServerStartOptions;

namespace {

// Stands in for the board server: records what the controller asks of it.
class RecordingEngine : public ServerEngine
{
public:
    // Every start is recorded. A preset startError is returned as the failure text and leaves the
    // engine stopped; an empty string means success.
    QString start(const ServerStartOptions &options) override
    {
        starts.append(options);
        if (!startError.isEmpty())
            return startError;
        running = true;
        return {};
    }
    QString testConnection(const QString &connectionString) override
    {
        tested.append(connectionString);
        return testError;
    }
    void stop() override
    {
        running = false;
        // Stopping also clears the preset client count.
        connections = 0;
    }
    bool isRunning() const override { return running; }
    int connectionCount() const override { return connections; }
    void setRequestLogging(bool on) override { requestLogging = on; }

    bool running = false;
    int connections = 0;
    bool requestLogging = false;
    QString startError;
    QString testError;
    QList<ServerStartOptions> starts;
    QStringList tested;
};

} // namespace

class ServerControlTest : public QObject
{
    Q_OBJECT

    RecordingEngine engine;
    QStringList questions;
    bool answer = false;

    // Each controller starts with the default SQLite connection string and is parented to the test
    // object, so tests that need no string must clear it.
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

    // Collects the first argument of every emission the spy saw, that is, the logged text.
    static QStringList lines(const QSignalSpy &spy)
    {
        QStringList out;
        for (const auto &args : spy)
            out.append(args.at(0).toString());
        return out;
    }

private slots:
    void init()
    {
        engine = RecordingEngine();
        questions.clear();
        answer = false;
    }

    void startShowsTheSessionsAndLogsWhenRequestLoggingIsOn()
    {
        ServerController *c = make();
        QSignalSpy log(c, &ServerController::logLine);
        // With nothing running, toggle starts the engine with 3 pooled sessions and request
        // logging on.
        c->toggle(3, true);
        QVERIFY(engine.running);
        QCOMPARE(engine.starts.first().databaseSessions, 3);
        QCOMPARE(engine.starts.first().connectionString,
                 QStringLiteral("Provider=SQLite;Data Source=QLBillboard.db"));
        QCOMPARE(c->view().caption,
                 QStringLiteral("青岚看板网络版服务器端 using 3 pooled Database Sessions"));
        QVERIFY(c->view().statusText.startsWith(QStringLiteral("服务启动于 ")));
        QCOMPARE(c->view().connectionString, c->connectionString());
        // With logging on, exactly two lines appear: the start line and the connection string in
        // use.
        const QStringList got = lines(log);
        QCOMPARE(got.size(), 2);
        QVERIFY(got.at(0).startsWith(QStringLiteral("服务启动 ")));
        QCOMPARE(got.at(1),
                 QStringLiteral("Using Connection String Provider=SQLite;Data Source=QLBillboard.db"));

        // The same toggle now stops the server.
        c->toggle(3, true);
        QVERIFY(!engine.running);
        QVERIFY(questions.isEmpty()); // nobody connected: no question
        QCOMPARE(c->view().caption, QStringLiteral("青岚看板网络版服务器端 未启动"));
        // The stop text must have no space straight after its prefix, which the two checks test
        // together.
        QVERIFY(c->view().statusText.startsWith(QStringLiteral("服务停止于")));
        QVERIFY(!c->view().statusText.startsWith(QStringLiteral("服务停止于 ")));
        QVERIFY(c->view().connectionString.isEmpty());
        QVERIFY(lines(log).last().startsWith(QStringLiteral("服务停止 ")));
    }

    void persistentSessionsAndSilentLogging()
    {
        ServerController *c = make();
        QSignalSpy log(c, &ServerController::logLine);
        // Zero sessions means persistent sessions; the caption keeps the double space where the
        // count would stand.
        c->toggle(0, false);
        QCOMPARE(c->view().caption,
                 QStringLiteral("青岚看板网络版服务器端 using  Persistent Database Sessions"));
        QVERIFY(!engine.requestLogging);
        c->toggle(0, false);
        // A start and a stop with logging off leave no log line.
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
        // With clients connected, stopping asks once with stopQuestion. A no leaves the engine,
        // its clients and the view as they were.
        QCOMPARE(questions, QStringList{ServerController::stopQuestion});
        QVERIFY(engine.running);
        QCOMPARE(engine.connections, 2);
        QVERIFY(c->view().running);

        answer = true;
        // With the answer now yes, stop goes through, and both the engine and the view report
        // stopped.
        QVERIFY(!c->stop());
        QVERIFY(!engine.running);
        QVERIFY(!c->view().running);
    }

    void aFailedStartIsLoggedEvenWithLoggingOffAndChangesNothing()
    {
        ServerController *c = make();
        QSignalSpy log(c, &ServerController::logLine);
        QSignalSpy views(c, &ServerController::viewChanged);
        engine.startError = QStringLiteral("Socket Error: The address is already in use");
        // Logging is off, yet the start error is emitted as the only log line, and no viewChanged
        // follows.
        c->toggle(3, false);
        QCOMPARE(lines(log), QStringList{engine.startError});
        QCOMPARE(views.size(), 0);
        QVERIFY(!c->view().running);
    }

    void anEmptyConnectionStringStartsNothing()
    {
        ServerController *c = make();
        QSignalSpy log(c, &ServerController::logLine);
        c->setConnectionString({});
        // With no connection string, toggle neither starts the engine nor logs.
        c->toggle(3, true);
        QVERIFY(engine.starts.isEmpty());
        QCOMPARE(log.size(), 0);
    }

    void editingTheConnection()
    {
        ServerController *c = make();
        QSignalSpy log(c, &ServerController::logLine);
        const QString original = c->connectionString();
        const QString other = QStringLiteral("Provider=SQLite;Data Source=other.db");
        // Builds a chooser that ignores the current string and returns the given one.
        auto choose = [](QString result) { return [result](const QString &) { return result; }; };

        // A good new string: stop, test, start with it.
        c->toggle(3, true);
        // The running server is stopped, the new string is tested once, and the server is started
        // with it, which then stays the current string.
        QVERIFY(c->editConnection(3, true, choose(other)));
        QCOMPARE(engine.tested, QStringList{other});
        QCOMPARE(engine.starts.last().connectionString, other);
        // A chooser that hands back the current string acts as a cancel, and the server comes up
        // again with that string.
        QCOMPARE(c->connectionString(), other);

        // Cancel gives the starting string back: the server comes up again with it.
        QVERIFY(c->editConnection(3, true, [](const QString &current) { return current; }));
        QCOMPARE(engine.starts.last().connectionString, other);

        // A string that does not open: logged, old string kept, server stopped.
        engine.testError = QStringLiteral("file not found: nowhere.db");
        // The failed test text is logged with a General Error prefix. The previous string stays,
        // the server stays stopped, and editConnection returns false.
        QVERIFY(
            !c->editConnection(3, false, choose(QStringLiteral("Provider=SQLite;Data Source=nowhere.db"))));
        QCOMPARE(lines(log).last(), QStringLiteral("General Error: file not found: nowhere.db"));
        QCOMPARE(c->connectionString(), other);
        QVERIFY(!engine.running);

        // Nothing to choose from and nothing chosen: stays stopped.
        c->setConnectionString({});
        // An empty string chosen over an empty one gives false and no start.
        QVERIFY(!c->editConnection(3, true, choose({})));
        QVERIFY(!engine.running);

        // The operator keeps the clients: nothing happens, the server still runs.
        c->setConnectionString(original);
        engine.testError.clear();
        c->toggle(3, true);
        engine.connections = 1;
        answer = false;
        bool chooserCalled = false;
        // With a client connected and the answer no, the chooser is never called, and
        // editConnection still returns true.
        QVERIFY(c->editConnection(3, true, [&](const QString &s) {
            chooserCalled = true;
            return s;
        }));
        QVERIFY(!chooserCalled);
        QVERIFY(engine.running);
    }
};

QTEST_GUILESS_MAIN(ServerControlTest)
#include "server_control_test.moc"
