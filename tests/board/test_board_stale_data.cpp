// The board's sign and log when its data goes stale or its queries fail, against a real data server
// process that is killed, stops answering (SIGSTOP), serves a database without the board's tables and one
// that is not a database; each time the board must come back by itself when the cause goes away.
#include "board_app/board_application.h"
#include "server_process.h"
#include "test_support/board_environment.h"

#include "board_screens/data_status.h"
#include "board_screens/screen_controller.h"
#include "board_ui/board_screens.h"
#include "test_support/review_pictures.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <sqlite3.h>

#include <csignal>
#include <functional>

using namespace qlkb;
using board::screens::DataStatus;

namespace {

// The longest a test waits for the board to reach a state (a sign shown or gone).
constexpr int kStateWaitMs = 60000;

// Runs `sql` on the board database beside the running server; empty on success, else the error.
QString runSql(const QString &path, const QString &sql)
{
    sqlite3 *db = nullptr;
    QString error;
    if (sqlite3_open(path.toUtf8().constData(), &db) == SQLITE_OK) {
        sqlite3_busy_timeout(db, 5000);
        char *message = nullptr;
        if (sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &message) != SQLITE_OK)
            error = QString::fromUtf8(message ? message : "failed");
        sqlite3_free(message);
    } else {
        error = QString::fromUtf8(sqlite3_errmsg(db));
    }
    sqlite3_close(db);
    return error;
}

QString viewDefinition(const QString &path, const QString &view)
{
    sqlite3 *db = nullptr;
    QString sql;
    if (sqlite3_open(path.toUtf8().constData(), &db) == SQLITE_OK) {
        sqlite3_stmt *st = nullptr;
        if (sqlite3_prepare_v2(db, "select sql from sqlite_master where type='view' and name=?", -1, &st,
                               nullptr) == SQLITE_OK) {
            const QByteArray name = view.toUtf8();
            sqlite3_bind_text(st, 1, name.constData(), int(name.size()), SQLITE_TRANSIENT);
            if (sqlite3_step(st) == SQLITE_ROW)
                sql = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 0)));
        }
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return sql;
}

bool overwrite(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::ReadWrite) && file.resize(0) && file.write(bytes) == bytes.size();
}

} // namespace

class TestBoardStaleData : public QObject
{
    Q_OBJECT

    test::BoardEnvironment m_environment;
    QTemporaryDir m_logDir;
    ServerProcess m_server{30};

    QString logPath() const { return m_logDir.filePath(QStringLiteral("QLBillboard.log")); }
    QString logText() const
    {
        QFile file(logPath());
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }
    static QString sign(board::BoardApplication &app) { return app.window().screens().statusSign().text(); }

    // Runs rotation steps, as the rotation timer would, until `done` holds; false when it does not within
    // kStateWaitMs. The bound is only there to end a test that would hang: every state the tests wait for
    // comes well before it, also on a loaded machine.
    static bool stepUntil(board::BoardApplication &app, const std::function<bool()> &done)
    {
        const QDeadlineTimer deadline(kStateWaitMs);
        while (!done()) {
            if (deadline.hasExpired())
                return false;
            if (!app.controller().busy())
                app.controller().step();
            QTest::qWait(100);
        }
        return true;
    }

    // Runs `count` whole rotation steps one after the other; false when one does not end within
    // kStateWaitMs.
    static bool runSteps(board::BoardApplication &app, int count)
    {
        QSignalSpy finished(&app.controller(), &board::screens::ScreenController::stepFinished);
        for (int i = 0; i < count; ++i) {
            if (!QTest::qWaitFor([&] { return !app.controller().busy(); }, kStateWaitMs))
                return false;
            const qsizetype before = finished.count();
            app.controller().step();
            if (!QTest::qWaitFor([&] { return finished.count() > before; }, kStateWaitMs))
                return false;
        }
        return true;
    }

    // A board on the server, started and showing fresh data, its log in the test's folder.
    std::unique_ptr<board::BoardApplication> startBoard(int requestTimeoutMs = 20000)
    {
        QFile::remove(logPath());
        auto app = std::make_unique<board::BoardApplication>(QStringLiteral("127.0.0.1"));
        app->log().setFile(logPath());
        app->connection().session().setRequestTimeout(requestTimeoutMs);
        app->controller().setRunning(false);
        if (!app->start())
            return nullptr;
        app->controller().setRunning(false); // the test steps the rotation itself
        if (!stepUntil(*app, [&] { return sign(*app).isEmpty(); }))
            return nullptr;
        return app;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_logDir.isValid());
        QVERIFY2(m_environment.startServer(m_server), qPrintable(m_environment.error()));
    }

    void cleanup()
    {
        if (m_server.processId() > 0)
            ::kill(static_cast<pid_t>(m_server.processId()), SIGCONT);
    }

    void killedServerShowsDisconnectedUntilFreshDataIsBack()
    {
        const auto app = startBoard();
        QVERIFY(app);
        QVERIFY(!app->window().screens().statusSign().isVisible());
        QVERIFY(logText().contains(QStringLiteral("已连接到数据服务器 127.0.0.1:%1").arg(m_server.port())));

        m_server.kill();
        QTRY_COMPARE_WITH_TIMEOUT(sign(*app), DataStatus::disconnectedSign(), kStateWaitMs);
        const board::screens::BoardScreens &screens = app->window().screens();
        QVERIFY(screens.statusSign().isVisible());
        // On the board, also where the grid rectangle reaches beyond it.
        QVERIFY(app->window().rect().contains(screens.statusSign().geometry().translated(screens.pos())));
        qlkb::test::grabForReview(&app->window(), QStringLiteral("board_disconnected_sign"));
        // Not connected, the steps send nothing: the sign stays, the log tells the loss once.
        QVERIFY(runSteps(*app, 10));
        QCOMPARE(sign(*app), DataStatus::disconnectedSign());
        QCOMPARE(logText().count(QStringLiteral("的连接已断开")), 1);
        QVERIFY(!logText().contains(QStringLiteral("数据查询失败")));

        QVERIFY2(m_server.start(), qPrintable(m_server.error()));
        QVERIFY(stepUntil(*app, [&] { return sign(*app).isEmpty(); }));
        const QString log = logText();
        QVERIFY2(log.contains(QStringLiteral("已重新连接到数据服务器 127.0.0.1:%1").arg(m_server.port())),
                 qPrintable(log));
        QVERIFY2(log.indexOf(QStringLiteral("数据已恢复")) > log.indexOf(QStringLiteral("已重新连接")),
                 qPrintable(log));
    }

    // A server that stops answering: the first request past its time limit shows its error, the second
    // counts as a lost connection; once the server answers again the board is back by itself.
    void hangingServerShowsTheTimeOutThenTheLossAndRecovers()
    {
        const auto app = startBoard(3000);
        QVERIFY(app);
        const pid_t pid = static_cast<pid_t>(m_server.processId());
        ::kill(pid, SIGSTOP);
        QVERIFY(stepUntil(*app, [&] { return sign(*app).startsWith(QStringLiteral("数据查询失败：")); }));
        QVERIFY2(logText().contains(QStringLiteral("数据查询失败：Request timed out")),
                 qPrintable(logText()));
        QVERIFY(stepUntil(*app, [&] { return sign(*app) == DataStatus::disconnectedSign(); }));
        QVERIFY(logText().contains(QStringLiteral("的连接已断开")));

        ::kill(pid, SIGCONT);
        QVERIFY(stepUntil(*app, [&] { return sign(*app).isEmpty(); }));
        QVERIFY(logText().contains(QStringLiteral("数据已恢复")));
    }

    // The orders' query gone from the database: the server's error is on the board and in the log until
    // the query is back.
    void missingTableShowsTheServersErrorUntilItIsBack()
    {
        const auto app = startBoard();
        QVERIFY(app);
        const QString definition = viewDefinition(m_server.databasePath(), QStringLiteral("abc"));
        QVERIFY(!definition.isEmpty());
        QCOMPARE(runSql(m_server.databasePath(), QStringLiteral("drop view abc")), QString());

        QVERIFY(stepUntil(*app, [&] { return !sign(*app).isEmpty(); }));
        QVERIFY2(sign(*app).startsWith(QStringLiteral("数据查询失败：")) &&
                     sign(*app).contains(QStringLiteral("abc")),
                 qPrintable(sign(*app)));
        qlkb::test::grabForReview(&app->window(), QStringLiteral("board_query_failed_sign"));
        const QString failedLine = logText();
        QVERIFY2(failedLine.contains(QStringLiteral("数据查询失败：")) &&
                     failedLine.contains(QStringLiteral("select count(*) as cnt from abc")),
                 qPrintable(failedLine));
        // The board keeps running its rotation: no modal box waits for someone to close it.
        QVERIFY(QApplication::activeModalWidget() == nullptr);

        QCOMPARE(runSql(m_server.databasePath(), definition), QString());
        QVERIFY(stepUntil(*app, [&] { return sign(*app).isEmpty(); }));
        QVERIFY(logText().contains(QStringLiteral("数据已恢复")));
    }

    // A board database file that is not a database: every query fails with SQLite's error; a good file
    // put back in its place is used at the next step.
    void fileThatIsNotADatabaseShowsItsErrorUntilReplaced()
    {
        QCOMPARE(m_server.stop(), 0);
        QFile db(m_server.databasePath());
        QVERIFY(db.open(QIODevice::ReadOnly));
        const QByteArray good = db.readAll();
        db.close();
        QVERIFY(good.startsWith("SQLite format 3"));
        QVERIFY(overwrite(m_server.databasePath(), QByteArray(8192, 'x')));
        QVERIFY2(m_server.start(), qPrintable(m_server.error()));

        QFile::remove(logPath());
        board::BoardApplication app(QStringLiteral("127.0.0.1"));
        app.log().setFile(logPath());
        QVERIFY(app.start());
        app.controller().setRunning(false);
        QVERIFY(stepUntil(app, [&] { return sign(app).startsWith(QStringLiteral("数据查询失败：")); }));
        // SQLite's own words ("database disk image is malformed" for this file) with the file's name.
        QVERIFY2(sign(app).contains(QStringLiteral("QLBillboard.db")), qPrintable(sign(app)));
        QVERIFY(logText().contains(sign(app).mid(DataStatus::queryFailedSign(QString()).size())));
        QVERIFY(overwrite(m_server.databasePath(), good));
        QVERIFY(stepUntil(app, [&] { return sign(app).isEmpty(); }));
        QVERIFY(app.controller().rotation().pageCount() > 0);
        QVERIFY(logText().contains(QStringLiteral("数据已恢复")));
    }
};

QTEST_MAIN(TestBoardStaleData)
#include "test_board_stale_data.moc"
