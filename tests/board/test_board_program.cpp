// The board program's start-up and connection against a real data server process.
#include "board_app/board_application.h"
#include "board_app/board_log.h"
#include "board_ui/login_dialog.h"
#include "board_ui/marquee_widget.h"
#include "server_process.h"
#include "test_support/board_environment.h"
#include "test_support/log_lines.h"
#include "test_support/modal_dialogs.h"
#include "test_support/ports.h"
#include "test_support/session_waits.h"

#include "board_screens/screen_controller.h"
#include "wire/vocabulary.h"

#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <cstring>

using namespace qlkb;
using board::BoardConnection;
using board::LoginDialog;

namespace {

// The longest wait for the server or the board, also on a loaded machine.
constexpr int kWaitMs = 30000;

// A second client of the server, as another board sending the marquee command would be.
struct OtherBoard
{
    net::BoardSession session;
    bool connectTo(quint16 port)
    {
        session.connectToServer(QStringLiteral("127.0.0.1"), port);
        return qlkb::test::waitForLogin(session, kWaitMs);
    }
};

} // namespace

class TestBoardProgram : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY2(m_environment.startServer(m_server), qPrintable(m_environment.error())); }

    void badPortOverrideEndsTheStartWithItsReason()
    {
        const QByteArray port = qgetenv("QLKB_SERVER_PORT");
        qputenv("QLKB_SERVER_PORT", "90x9");
        board::BoardApplication app(QStringLiteral("127.0.0.1"));
        app.setProgramFolder(programFolder());
        test::LogLines boardLog(board::lcBoardLog().categoryName());
        QSignalSpy logged(&boardLog, &test::LogLines::line);
        const bool started = app.start();
        qputenv("QLKB_SERVER_PORT", port);
        QVERIFY(!started);
        QCOMPARE(app.exitCode(), 1);
        // The reason is the board's log's.
        QVERIFY(logged.wait(kWaitMs));
        QCOMPARE(logged.first().first().toString(),
                 QStringLiteral("QLKB_SERVER_PORT must be a port number 1..65535, not \"90x9\""));
        QVERIFY(!app.window().isVisible());
    }

    void dialogConnectsOnReturnAndRemembersTheAddress()
    {
        net::BoardSession session;
        BoardConnection connection(session);
        connection.setPort(m_server.port());
        LoginDialog dialog(connection);
        dialog.show();
        QCOMPARE(dialog.windowTitle(), QString::fromUtf8("登录"));
        dialog.addressEdit().setText(QStringLiteral("127.0.0.1"));
        QTest::keyClick(&dialog.addressEdit(), Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(!dialog.isVisible(), kWaitMs);
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(connection.flagText(), QString("1"));
        QCOMPARE(board::rememberedServerAddress(), QString("127.0.0.1"));
    }

    void refusedLoginShowsTheRefusal()
    {
        net::BoardSession session;
        BoardConnection connection(session);
        session.setLoginData(net::LoginData{QString(wire::kBoardApplication), QString(wire::kBoardVersion),
                                            QString(wire::kBoardUser),
                                            QStringLiteral("qlkb!2016")}); // wrong letter case
        connection.setPort(m_server.port());
        LoginDialog dialog(connection);
        QStringList warnings;
        dialog.setWarningSink([&warnings](const QString &text) { warnings << text; });
        dialog.show();
        dialog.addressEdit().setText(QStringLiteral("127.0.0.1"));
        dialog.attempt();
        QTRY_COMPARE_WITH_TIMEOUT(warnings.size(), 1, kWaitMs);
        QCOMPARE(warnings.first(), QString::fromUtf8("登录被拒绝！请确认用户名、密码是否正确"));
        QVERIFY(dialog.isVisible());
        QCOMPARE(connection.flagText(), QString("2"));
        QVERIFY(dialog.okButton().isEnabled());
    }

    void thirdFailedAttemptEndsTheProgramWithoutRememberingTheAddress()
    {
        board::rememberServerAddress(QStringLiteral("10.0.0.1"));
        const test::RefusingPort refusing;
        QVERIFY2(refusing.port() != 0, strerror(errno));
        net::BoardSession session;
        BoardConnection connection(session);
        connection.setPort(refusing.port());
        LoginDialog dialog(connection);
        QStringList warnings;
        dialog.setWarningSink([&warnings](const QString &text) { warnings << text; });
        dialog.show();
        QCOMPARE(dialog.addressEdit().text(), QString("10.0.0.1"));
        dialog.addressEdit().setText(QStringLiteral("127.0.0.1"));
        for (int attempt = 1; attempt <= 3; ++attempt) {
            QTRY_VERIFY_WITH_TIMEOUT(dialog.okButton().isEnabled(), kWaitMs);
            dialog.attempt();
            // A press while the attempt runs is not a second attempt.
            dialog.attempt();
            QTRY_COMPARE_WITH_TIMEOUT(dialog.attempts().count() == attempt && dialog.okButton().isEnabled(),
                                      true, kWaitMs);
        }
        QTRY_VERIFY_WITH_TIMEOUT(!dialog.isVisible(), kWaitMs);
        QCOMPARE(dialog.result(), LoginDialog::kQuitProgram);
        const QString unreachable = QString::fromUtf8("无法连接！请确认服务器地址正确且服务器已启动！");
        QCOMPARE(warnings, QStringList({unreachable, unreachable, unreachable,
                                        QString::fromUtf8("您的尝试次数已达到3次，系统即将关闭！")}));
        QCOMPARE(board::rememberedServerAddress(), QString("10.0.0.1"));
    }

    void closedDialogLeavesTheBoardWithoutDataAndExitEndsTheProgram()
    {
        {
            board::BoardApplication app; // no address: the dialog waits for the user
            app.setProgramFolder(programFolder());
            test::whenShown<LoginDialog>([](LoginDialog &dialog) { dialog.close(); });
            QVERIFY(app.start());
            QVERIFY(!app.settingsLoaded());
            QVERIFY(app.window().isVisible());
            QCOMPARE(app.window().windowTitle(), QString::fromUtf8("青岚生产看板网络版"));
            QVERIFY(!app.controller().isRunning());
        }
        {
            board::BoardApplication app;
            app.setProgramFolder(programFolder());
            test::whenShown<LoginDialog>([](LoginDialog &dialog) { dialog.quitProgram(); });
            QVERIFY(!app.start());
            QVERIFY(!app.window().isVisible());
        }
    }

    void boardStartsReconnectsAfterAServerRestartAndQueriesAgain()
    {
        board::BoardApplication app(QStringLiteral("127.0.0.1"));
        app.setProgramFolder(programFolder());
        QVERIFY(app.start());
        QVERIFY(app.settingsLoaded());
        QCOMPARE(app.window().windowTitle(), QString::fromUtf8("青岚看板展示客户端  已连接!"));
        QVERIFY(app.window().isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(!app.controller().busy(), kWaitMs);
        QVERIFY(app.controller().rotation().pageCount() > 0);

        m_server.kill();
        QTRY_COMPARE_WITH_TIMEOUT(app.window().windowTitle(),
                                  QString::fromUtf8("青岚看板展示客户端  已断开连接!"), kWaitMs);
        QVERIFY(app.connection().reconnecting());

        QSignalSpy steps(&app.controller(), &board::screens::ScreenController::stepFinished);
        QVERIFY2(m_server.start(), qPrintable(m_server.error()));
        QTRY_COMPARE_WITH_TIMEOUT(app.window().windowTitle(),
                                  QString::fromUtf8("青岚看板展示客户端  已连接!"),
                                  BoardConnection::kReconnectIntervalMs + kWaitMs);
        // The page on view is queried again on the new session.
        QTRY_VERIFY_WITH_TIMEOUT(steps.count() > 0, kWaitMs);
        QVERIFY(app.controller().rotation().pageCount() > 0);
    }

    // A broadcast changes the marquee's text, never whether it shows: that is for the settings load and the
    // marquee command.
    void marqueeBroadcastChangesOnlyTheText()
    {
        board::BoardApplication app(QStringLiteral("127.0.0.1"));
        app.setProgramFolder(programFolder());
        QVERIFY(app.start());
        // The settings load's marquee query shows or hides the marquee by the stored text; the server
        // answers a connection's requests in order, so once a later request is answered that is done.
        net::BoardSession &session = app.connection().session();
        const net::Reply settled = qlkb::test::waitForReply(
            session, session.select(QStringLiteral("select count(*) as cnt from abc")), kWaitMs);
        QVERIFY2(settled.ok, qPrintable(settled.error));
        board::MarqueeWidget &marquee = app.window().marquee();
        OtherBoard other;
        QVERIFY(other.connectTo(m_server.port()));

        other.session.sendCodedMessage(wire::coded_message::kMarqueeText,
                                       QString::fromUtf8("今日安全生产 'A' 线"));
        QTRY_COMPARE_WITH_TIMEOUT(marquee.text(), QString::fromUtf8("今日安全生产 'A' 线"), kWaitMs);
        marquee.show();

        other.session.sendCodedMessage(wire::coded_message::kMarqueeText, QString());
        QTRY_VERIFY_WITH_TIMEOUT(marquee.text().isEmpty(), kWaitMs);
        QVERIFY2(marquee.isVisible(), "an empty text hid the marquee");

        marquee.hide();
        other.session.sendCodedMessage(wire::coded_message::kMarqueeText, QStringLiteral("B"));
        QTRY_COMPARE_WITH_TIMEOUT(marquee.text(), QStringLiteral("B"), kWaitMs);
        QVERIFY2(marquee.isHidden(), "a text showed a hidden marquee");
    }

    // A board closed while its queries are on their way: the answers that will not come reach nothing of
    // it (its log, its screens and its window go before the queries would be answered).
    void closingWithQueriesOnTheirWay()
    {
        QTemporaryDir folder;
        for (int i = 0; i < 5; ++i) {
            board::BoardApplication app(QStringLiteral("127.0.0.1"));
            app.setProgramFolder(folder.path() + u'/');
            QVERIFY(app.start()); // the settings load has sent the marquee and page queries
        }
        QFile log(folder.filePath(board::kBoardLogFileName));
        QVERIFY(log.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(log.readAll());
        QVERIFY2(!text.contains(QStringLiteral("Board closed")), qPrintable(text));
    }

private:
    // The boards' folder: their log goes there, not beside the tests.
    QString programFolder() const { return m_programFolder.path() + u'/'; }

    test::BoardEnvironment m_environment;
    QTemporaryDir m_programFolder;
    ServerProcess m_server{20}; // 20 sample orders
};

QTEST_MAIN(TestBoardProgram)
#include "test_board_program.moc"
