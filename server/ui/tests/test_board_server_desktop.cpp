// The control window over a real board server in this process: a real database file, real board
// sessions on loopback.
#include "database_core/board_database.h"
#include "net/board_session.h"
#include "net/port_override.h"
#include "server_app/board_server_engine.h"
#include "server_core/board_server.h"
#include "server_ui/control_window.h"
#include "server_ui/server_desktop.h"
#include "server_ui/server_program.h"
#include "test_support/ports.h"
#include "test_support/session_waits.h"

#include <QCheckBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTableView>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using namespace qlkb::server;

// Runs the desktop against a real BoardServer listening on loopback, with real board sessions and
// a SQLite file in a temporary folder.
class BoardServerDesktopTest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // All cases share this one database file, which initTestCase creates once.
    QString databasePath() const { return m_dir.filePath(QStringLiteral("QLBillboard.db")); }

    static QString cell(QAbstractItemModel *model, int row, int column)
    {
        return model->data(model->index(row, column)).toString();
    }

private slots:
    void initTestCase() { qlkb::boarddb::createBoardDatabase(databasePath().toStdString()); }

    void boardsAppearAsTheyConnectAndMoveToTheHistory()
    {
        ServerSettings settings;
        // The settings are written to a file first, so that start reads autoStart and the
        // connection string and starts the server by itself.
        settings.autoStart = true;
        settings.connectionString = QStringLiteral("Provider=SQLite;Data Source='%1'").arg(databasePath());
        const QString store = m_dir.filePath(QStringLiteral("QLKBServer.ini"));
        QVERIFY(ServerSettingsStore(store).write(settings));

        BoardServer server;
        // A free loopback port keeps the test from clashing with other servers on the machine.
        BoardServerEngine engine(server, qlkb::test::freeLoopbackPort());
        ServerDesktop desktop(engine, ServerSettingsStore(store));
        QStringList questions;
        bool answer = false;
        // Every question is recorded, and the answer is whatever `answer` holds at that moment.
        desktop.setAsk([&](const QString &q) {
            questions.append(q);
            return answer;
        });
        attachBoardServer(desktop, server);
        QString error;
        QVERIFY2(desktop.start(false, &error), qPrintable(error));
        QVERIFY(server.isListening());

        qlkb::net::BoardSession board;
        board.connectToServer(QStringLiteral("127.0.0.1"), engine.port(), 20000);
        QVERIFY(qlkb::test::waitForLogin(board, 20000));
        auto *users = desktop.userLists()->users();
        // The row appears at connect time, but column 3 only fills in at login, so the test waits
        // for it.
        QTRY_COMPARE_WITH_TIMEOUT(cell(users, 0, 3), QStringLiteral("ShowClient"), 20000);
        QCOMPARE(cell(users, 0, 1), QStringLiteral("0"));
        QCOMPARE(cell(users, 0, 4), QStringLiteral("0.1"));
        QVERIFY(cell(users, 0, 0).startsWith(QStringLiteral("127.0.0.1:")));
        ControlWindow *window = desktop.window();
        QCOMPARE(window->findChild<QLabel *>(QStringLiteral("onlineCountLabel"))->text(),
                 QStringLiteral("1"));
        const QString log = window->findChild<QPlainTextEdit *>(QStringLiteral("logView"))->toPlainText();
        // The log's start line carries the time as the status bar writes it.
        QVERIFY2(log.contains(QStringLiteral("服务启动 ")), qPrintable(log));
        // The time after the log's 服务启动 line is extracted here to compare with the status bar.
        const QString logTime =
            QRegularExpression(QStringLiteral("^服务启动 (.+)$"), QRegularExpression::MultilineOption)
                .match(log)
                .captured(1);
        const QString status = window->findChild<QStatusBar *>(QStringLiteral("statusBar"))->currentMessage();
        QVERIFY2(status.startsWith(QStringLiteral("服务启动于 ")), qPrintable(status));
        // mid(6) skips the status text's prefix "服务启动于 ", which is 6 characters including its
        // space.
        const QString statusTime = status.mid(6);
        const QRegularExpression clock(QStringLiteral(" \\d\\d:\\d\\d:\\d\\d$"));
        QVERIFY2(clock.match(logTime).hasMatch(), qPrintable(logTime));
        QVERIFY2(clock.match(statusTime).hasMatch(), qPrintable(statusTime));
        // chopped(8) drops the hh:mm:ss part of each. What remains must match, while the seconds
        // may differ between the two writes.
        QCOMPARE(logTime.chopped(8), statusTime.chopped(8));

        // Stopping with a board connected asks first; No keeps it connected.
        window->findChild<QPushButton *>(QStringLiteral("applyButton"))->click();
        // Exactly one question was asked, the stop question, and answering No left the server
        // listening.
        QCOMPARE(questions, QStringList{ServerController::stopQuestion});
        QVERIFY(server.isListening());

        // The address is read now, because the row disappears once the board disconnects.
        const QString boardAddress = cell(users, 0, 0);
        board.disconnectFromServer();
        QTRY_COMPARE_WITH_TIMEOUT(users->rowCount(), 0, 20000);
        auto *memo = window->findChild<QPlainTextEdit *>(QStringLiteral("logView"));
        QTRY_VERIFY2_WITH_TIMEOUT(
            memo->toPlainText().contains(QStringLiteral("Disconnected: 127.0.0.1 ->") + boardAddress),
            qPrintable(memo->toPlainText()), 20000);
        // In the history, the application name moves to column 4.
        QCOMPARE(cell(desktop.userLists()->history(), 0, 4), QStringLiteral("ShowClient"));
        QCOMPARE(window->findChild<QLabel *>(QStringLiteral("onlineCountLabel"))->text(),
                 QStringLiteral("0"));

        // Yes stops the server: the connected board moves to the history with the stop time.
        qlkb::net::BoardSession second;
        second.connectToServer(QStringLiteral("127.0.0.1"), engine.port());
        QVERIFY(qlkb::test::waitForLogin(second, 20000));
        QTRY_COMPARE_WITH_TIMEOUT(users->rowCount(), 1, 20000);
        // From here on every question is answered Yes.
        answer = true;
        window->findChild<QPushButton *>(QStringLiteral("applyButton"))->click();
        QVERIFY(!server.isListening());
        QTRY_COMPARE_WITH_TIMEOUT(users->rowCount(), 0, 20000);
        // Both boards are now in the history: the one that disconnected and the one cut off by the
        // stop.
        QCOMPARE(desktop.userLists()->history()->rowCount(), 2);
        QCOMPARE(window->windowTitle(), QStringLiteral("青岚看板网络版服务器端 未启动"));
        // A click on the stopped server starts it again, with no question, because no board is
        // connected.
        window->findChild<QPushButton *>(QStringLiteral("applyButton"))->click();
        QVERIFY(server.isListening());

        // A connection string whose file does not exist is refused and logged; the old one stays.
        desktop.setConnectionChooser(
            [](const QString &) { return QStringLiteral("Provider=SQLite;Data Source=/nonexistent/x.db"); });
        window->findChild<QPushButton *>(QStringLiteral("databaseSetupButton"))->click();
        // The edit stops the running server before trying the new string, and after the refusal
        // the server stays stopped.
        QVERIFY(!server.isListening());
        QTRY_VERIFY2_WITH_TIMEOUT(memo->toPlainText().contains(QStringLiteral("General Error: ")),
                                  qPrintable(memo->toPlainText()), 20000);
        // The refused string is kept neither by the controller nor in the stored settings.
        QCOMPARE(desktop.controller()->connectionString(), settings.connectionString);
        QCOMPARE(ServerSettingsStore(store).read({}).connectionString, settings.connectionString);
    }

    void requestLoggingOffStillListsBoardsAndTheSwitchActsAtOnce()
    {
        ServerSettings settings;
        settings.autoStart = true;
        settings.logging = false;
        settings.connectionString = QStringLiteral("Provider=SQLite;Data Source='%1'").arg(databasePath());
        const QString store = m_dir.filePath(QStringLiteral("quiet.ini"));
        QVERIFY(ServerSettingsStore(store).write(settings));

        BoardServer server;
        BoardServerEngine engine(server, qlkb::test::freeLoopbackPort());
        ServerDesktop desktop(engine, ServerSettingsStore(store));
        attachBoardServer(desktop, server);
        QString error;
        QVERIFY2(desktop.start(false, &error), qPrintable(error));
        auto *memo = desktop.window()->findChild<QPlainTextEdit *>(QStringLiteral("logView"));

        qlkb::net::BoardSession first;
        first.connectToServer(QStringLiteral("127.0.0.1"), engine.port());
        QVERIFY(qlkb::test::waitForLogin(first, 20000));
        QTRY_COMPARE_WITH_TIMEOUT(desktop.userLists()->onlineCount(), 1, 20000);
        // With request logging off, the board is listed but its connect is not logged.
        QVERIFY2(!memo->toPlainText().contains(QStringLiteral("Connected: ")),
                 qPrintable(memo->toPlainText()));

        // Checking 请求日志 while the server runs: the next connect is logged.
        desktop.window()->findChild<QCheckBox *>(QStringLiteral("requestLoggingCheck"))->click();
        qlkb::net::BoardSession second;
        second.connectToServer(QStringLiteral("127.0.0.1"), engine.port());
        QVERIFY(qlkb::test::waitForLogin(second, 20000));
        QTRY_COMPARE_WITH_TIMEOUT(desktop.userLists()->onlineCount(), 2, 20000);
        QTRY_VERIFY2_WITH_TIMEOUT(memo->toPlainText().contains(QStringLiteral("Connected: 127.0.0.1")),
                                  qPrintable(memo->toPlainText()), 20000);
    }

    void aBadPortOverrideKeepsTheServerStoppedAndSaysWhy()
    {
        ServerSettings settings;
        settings.autoStart = true;
        settings.connectionString = QStringLiteral("Provider=SQLite;Data Source='%1'").arg(databasePath());
        const QString store = m_dir.filePath(QStringLiteral("QLKBServer-badport.ini"));
        QVERIFY(ServerSettingsStore(store).write(settings));

        // The port variable is set only while the engine is constructed, which shows the engine
        // reads it then. Removing it right away keeps it out of later tests.
        qputenv(qlkb::net::kPortVariable, "90x9");
        BoardServer server;
        BoardServerEngine engine(server);
        qunsetenv(qlkb::net::kPortVariable);
        ServerDesktop desktop(engine, ServerSettingsStore(store));
        attachBoardServer(desktop, server);
        QString error;
        QVERIFY(!desktop.start(false, &error));
        const QString expected =
            QStringLiteral("QLKB_SERVER_PORT must be a port number 1..65535, not \"90x9\"");
        QCOMPARE(error, expected);
        auto *memo = desktop.window()->findChild<QPlainTextEdit *>(QStringLiteral("logView"));
        // The log must hold exactly the port message and nothing else.
        QTRY_COMPARE_WITH_TIMEOUT(memo->toPlainText(), expected, 20000);
        QVERIFY(!server.isListening());
    }

    void theCaptionShowsTheSessionsTheServerRuns()
    {
        ServerSettings settings;
        settings.autoStart = true;
        settings.databaseSessions = -5; // the server runs one session for it
        settings.connectionString = QStringLiteral("Provider=SQLite;Data Source='%1'").arg(databasePath());
        const QString store = m_dir.filePath(QStringLiteral("sessions.ini"));
        QVERIFY(ServerSettingsStore(store).write(settings));

        BoardServer server;
        BoardServerEngine engine(server, qlkb::test::freeLoopbackPort());
        ServerDesktop desktop(engine, ServerSettingsStore(store));
        QString error;
        QVERIFY2(desktop.start(false, &error), qPrintable(error));
        // The server runs one session, and the caption reports that count rather than the stored
        // -5.
        QCOMPARE(server.sessionCount(), 1);
        QCOMPARE(desktop.window()->windowTitle(),
                 QStringLiteral("青岚看板网络版服务器端 using 1 pooled Database Sessions"));
    }
};

// Each call hands out a fresh test object for QTest::qExec.
std::unique_ptr<QObject> makeBoardServerDesktopTest()
{
    return std::make_unique<BoardServerDesktopTest>();
}

#include "test_board_server_desktop.moc"
