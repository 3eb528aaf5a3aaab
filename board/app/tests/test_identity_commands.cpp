// The identity commands against a scripted server that answers when the test says so: while a check or a
// password change is out, its command is disabled and a second start does nothing; a broadcast or a lost
// connection meanwhile does not run the command's completion twice or out of order.
#include "board_app/identity_commands.h"
#include "board_core/identity_codec.h"
#include "board_ui/board_window.h"
#include "board_ui/identity_dialog.h"
#include "board_ui/password_dialog.h"
#include "test_support/modal_dialogs.h"
#include "test_support/scripted_peer.h"
#include "test_support/session_waits.h"
#include "test_support/waits.h"

#include <QAction>
#include <QLineEdit>
#include <QTest>

using namespace qlkb;
using board::BoardCommand;

namespace {

// A data server that accepts the login and holds every request until answer() is called.
class HoldingServer
{
public:
    // Each login is accepted at once, while every Select and Execute only has its request id
    // recorded in held and gets no reply. A check or password change therefore stays outstanding
    // until the test calls answerUser or answerWrite. Any other message is ignored.
    HoldingServer()
    {
        m_peer.onMessage([this](const wire::Message &m) {
            if (std::holds_alternative<wire::Login>(m))
                m_peer.send(wire::LoginVerdict{true, {}});
            else if (const auto *s = std::get_if<wire::Select>(&m))
                held << s->requestId;
            else if (const auto *e = std::get_if<wire::Execute>(&m))
                held << e->requestId;
        });
    }
    // This is the port the scripted peer listens on; init connects the session to it.
    quint16 port() const { return m_peer.port(); }
    // Tests use the peer directly to push broadcasts or to abort the connection's socket.
    test::ScriptedServer &peer() { return m_peer; }

    // The row of qx for the user with this password.
    void answerUser(quint32 id, const QString &password)
    {
        // This sends a complete select answer under the held request id: a four-column header, one
        // row batch, then the end marker. The password column holds
        // board::encodePassword(password), so the check passes only when the password typed in the
        // dialog matches what is encoded here.
        m_peer.send(wire::ResultHeader{id,
                                       {{"id", wire::FieldType::Integer, 0},
                                        {QString::fromUtf8("用户"), wire::FieldType::String, 50},
                                        {QString::fromUtf8("密码"), wire::FieldType::String, 50},
                                        {QString::fromUtf8("字段列表"), wire::FieldType::String, 255}}});
        m_peer.send(
            wire::RowBatch{id,
                           {{wire::Value::integer(1), wire::Value::text("admin"),
                             wire::Value::text(board::encodePassword(password)), wire::Value::null()}}});
        // The row count of 1 matches the single row in the batch above.
        m_peer.send(wire::ResultEnd{id, 1, {}});
    }
    // This answers a held Execute with success and the given number of affected rows; the password
    // change test passes 1.
    void answerWrite(quint32 id, qint64 rows) { m_peer.send(wire::ExecResult{id, true, rows, {}}); }

    // The request ids are kept in arrival order. Tests answer first() or takeFirst(), and clear
    // the list before a reconnect so its size counts only new requests.
    QList<quint32> held;

private:
    test::ScriptedServer m_peer;
};

// The user is always "admin". Accepting the dialog acts as the operator's OK, which starts the
// check; it is meant to run from whenShown once the modal dialog appears.
void fillIdentity(board::IdentityDialog &dialog, const char *password)
{
    dialog.userEdit().setText(QStringLiteral("admin"));
    dialog.passwordEdit().setText(QString::fromLatin1(password));
    dialog.accept();
}

} // namespace

class TestIdentityCommands : public QObject
{
    Q_OBJECT
private slots:
    // Each test starts with a fresh server, a session already logged in to it, a shown board with
    // Identify visible, and new commands. Both sinks and the session's broadcasts append to one
    // list, with "error: " and "broadcast: " prefixes, so its order is the order of arrival.
    void init()
    {
        m_server = std::make_unique<HoldingServer>();
        m_session = std::make_unique<net::BoardSession>();
        m_session->connectToServer(QStringLiteral("127.0.0.1"), m_server->port());
        QVERIFY(test::waitForLogin(*m_session, test::kWaitMs));
        m_window = std::make_unique<board::BoardWindow>();
        m_window->command(BoardCommand::Identify).setVisible(true); // as the board shows it once connected
        m_window->show();
        m_commands = std::make_unique<board::IdentityCommands>(*m_session, *m_window);
        m_events.clear();
        m_commands->setInformationSink([this](const QString &text) { m_events << text; });
        m_commands->setErrorSink(
            [this](const QString &text) { m_events << QStringLiteral("error: ") + text; });
        connect(m_session.get(), &net::BoardSession::broadcast, this,
                [this](const QString &text) { m_events << QStringLiteral("broadcast: ") + text; });
    }

    // Objects are destroyed in reverse order of creation: the commands go before the session and
    // window they were built on, and the session before the server it is connected to.
    void cleanup()
    {
        m_commands.reset();
        m_window.reset();
        m_session.reset();
        m_server.reset();
    }

    void secondStartWhileTheCheckIsOutDoesNothing()
    {
        QAction &identify = m_window->command(BoardCommand::Identify);
        test::whenShown<board::IdentityDialog>([](board::IdentityDialog &d) { fillIdentity(d, "864"); });
        identify.trigger();
        // One held request means the dialog was answered and the check reached the server; from
        // here until the answer the command must stay disabled.
        QTRY_COMPARE_WITH_TIMEOUT(m_server->held.size(), 1, test::kWaitMs);
        QVERIFY(!identify.isEnabled());

        // Neither the menu nor a direct call opens the dialog again while the check is out.
        int dialogs = 0;
        {
            // Any modal that shows in this scope is counted and closed so it cannot block. The
            // watch ends at the closing brace, before the answer is sent.
            test::ModalWatch watch([&dialogs](QWidget &modal) {
                ++dialogs;
                modal.close();
            });
            identify.trigger();
            // The direct call covers a start that bypasses the disabled action.
            m_commands->identify();
        }
        QCOMPARE(dialogs, 0);

        // Answering with the same password the dialog sent makes the check pass. The action is
        // then enabled again and exactly one information message arrives.
        m_server->answerUser(m_server->held.first(), QStringLiteral("864"));
        QTRY_VERIFY_WITH_TIMEOUT(identify.isEnabled(), test::kWaitMs);
        QCOMPARE(m_events, QStringList{QString::fromUtf8("已验证！")});
        QVERIFY(m_commands->identity().isAdministrator());
        // Still one held request: neither second start sent anything.
        QCOMPARE(m_server->held.size(), 1); // one check went to the server
    }

    void broadcastWhileTheCheckIsOutComesFirstAndTheCheckEndsOnce()
    {
        test::whenShown<board::IdentityDialog>([](board::IdentityDialog &d) { fillIdentity(d, "864"); });
        m_window->command(BoardCommand::Identify).trigger();
        QTRY_COMPARE_WITH_TIMEOUT(m_server->held.size(), 1, test::kWaitMs);
        // Both broadcasts and the answer travel on the same connection. The comparison below fixes
        // their order and shows the check's message only once, between the two broadcasts.
        m_server->peer().send(wire::Broadcast{QStringLiteral("UMnews")});
        m_server->answerUser(m_server->held.first(), QStringLiteral("864"));
        m_server->peer().send(wire::Broadcast{QStringLiteral("UMlater")});
        QTRY_COMPARE_WITH_TIMEOUT(m_events.size(), 3, test::kWaitMs);
        QCOMPARE(m_events, (QStringList{QStringLiteral("broadcast: UMnews"), QString::fromUtf8("已验证！"),
                                        QStringLiteral("broadcast: UMlater")}));
    }

    void lostConnectionEndsThePasswordChangeOnceAndTheReconnectDoesNotRepeatIt()
    {
        QAction &change = m_window->command(BoardCommand::ChangePassword);
        test::whenShown<board::IdentityDialog>([](board::IdentityDialog &d) { fillIdentity(d, "864"); });
        m_window->command(BoardCommand::Identify).trigger();
        QTRY_COMPARE_WITH_TIMEOUT(m_server->held.size(), 1, test::kWaitMs);
        // takeFirst empties held, so the wait below sees only the password change's request.
        m_server->answerUser(m_server->held.takeFirst(), QStringLiteral("864"));
        QTRY_COMPARE_WITH_TIMEOUT(m_events.size(), 1, test::kWaitMs);

        test::whenShown<board::PasswordDialog>([](board::PasswordDialog &d) {
            d.passwordEdit().setText(QStringLiteral("new"));
            d.repetitionEdit().setText(QStringLiteral("new"));
            d.accept();
        });
        change.trigger();
        QTRY_COMPARE_WITH_TIMEOUT(m_server->held.size(), 1, test::kWaitMs);
        QVERIFY(!change.isEnabled());
        // Aborting the server's socket drops the connection while the change is held. The change
        // must end with a single "Connection lost" error and re-enable its command.
        m_server->peer().channel()->socket()->abort();
        QTRY_COMPARE_WITH_TIMEOUT(m_events.size(), 2, test::kWaitMs);
        QCOMPARE(m_events.last(), QStringLiteral("error: Connection lost"));
        QVERIFY(change.isEnabled());

        // Back on a new connection: a change made there ends with its own answer, and the lost one's
        // completion does not come again.
        m_server->held.clear();
        m_session->connectToServer(QStringLiteral("127.0.0.1"), m_server->port());
        QVERIFY(test::waitForLogin(*m_session, test::kWaitMs));
        test::whenShown<board::PasswordDialog>([](board::PasswordDialog &d) {
            d.passwordEdit().setText(QStringLiteral("again"));
            d.repetitionEdit().setText(QStringLiteral("again"));
            d.accept();
        });
        change.trigger();
        QTRY_COMPARE_WITH_TIMEOUT(m_server->held.size(), 1, test::kWaitMs);
        // After this answer, the full list shows the new change's own message and no second
        // completion from the lost change.
        m_server->answerWrite(m_server->held.first(), 1);
        QTRY_COMPARE_WITH_TIMEOUT(m_events.size(), 3, test::kWaitMs);
        QCOMPARE(m_events,
                 (QStringList{QString::fromUtf8("已验证！"), QStringLiteral("error: Connection lost"),
                              QString::fromUtf8("密码已修改！")}));
    }

private:
    // Members are held by pointer so that init and cleanup can build and destroy them in a fixed
    // order for each test.
    std::unique_ptr<HoldingServer> m_server;
    std::unique_ptr<net::BoardSession> m_session;
    std::unique_ptr<board::BoardWindow> m_window;
    std::unique_ptr<board::IdentityCommands> m_commands;
    QStringList m_events;
};

QTEST_MAIN(TestIdentityCommands)
#include "test_identity_commands.moc"
