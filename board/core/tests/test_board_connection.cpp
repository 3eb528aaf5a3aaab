// BoardConnection against a peer on loopback that plays the data server's side of the session frames.
#include "board_core/board_connection.h"
#include "board_core/login_attempts.h"

#include "test_support/ports.h"
#include "test_support/scripted_peer.h"

#include <QSignalSpy>
#include <QTest>

#include <cerrno>
#include <cstring>

using namespace qlkb;
using board::BoardConnection;

namespace {

// The longest wait for the peer or the connection, also on a loaded machine.
constexpr int kWaitMs = 30000;

// Greets connections as the server does and decides logins by `accept`.
class Peer : public test::ScriptedServer
{
public:
    // The server greeting is set up once here and goes to every connection the board opens. Each
    // Login is answered with a verdict that follows `accept`; on refusal the peer then closes its
    // own side, so the board sees both the verdict and the loss of the connection, which is what
    // drives its retries.
    Peer()
    {
        greetWith(wire::ServerCodedMessage{wire::coded_message::kServerGreeting,
                                           wire::coded_message::kServerGreetingText});
        // Only Login messages get an answer here. Every other message the board sends, such as a
        // select, is left unanswered, and serverThatStopsAnsweringCountsAsLost depends on that
        // silence.
        onMessage([this](const wire::Message &m) {
            if (std::holds_alternative<wire::Login>(m)) {
                // An accepted login carries an empty text; a refused one carries
                // kLoginRefusedText.
                send(wire::LoginVerdict{accept, accept ? QString() : QString(wire::kLoginRefusedText)});
                // The disconnect comes after send(), so the verdict is queued on the socket before
                // the close.
                if (!accept)
                    channel()->socket()->disconnectFromHost();
            }
        });
    }
    // Counts the board's greetings (kBoardGreeting with an empty text) among all received messages
    // rather than checking that one is present. That lets the reconnect test expect exactly one
    // greeting per established session: 1 after the first login, 2 after the reconnect.
    int greetings() const
    {
        return int(std::count_if(received().begin(), received().end(), [](const wire::Message &m) {
            const auto *coded = std::get_if<wire::ClientCodedMessage>(&m);
            return coded && coded->id == wire::coded_message::kBoardGreeting && coded->text.isEmpty();
        }));
    }

    // Read at every login, so setting it before connectTo() decides every login of the test,
    // including the retries.
    bool accept = true;
};

} // namespace

// Needed so that the QVariant arguments recorded by QSignalSpy can be turned back into an Outcome
// with value<>().
Q_DECLARE_METATYPE(BoardConnection::Outcome)

class TestBoardConnection : public QObject
{
    Q_OBJECT
private slots:
    // An accepted login moves the flag from "0" to "1" and sets the connected caption. It
    // announces the session exactly once and sends a greeting after the login. The first message
    // the peer records is the Login itself, with the board's fixed name, version, user and
    // password.
    void acceptedLoginConnectsAndGreets()
    {
        Peer peer;
        net::BoardSession session;
        BoardConnection connection(session);
        connection.setPort(peer.port());
        QSignalSpy outcomes(&connection, &BoardConnection::attemptFinished);
        QSignalSpy captions(&connection, &BoardConnection::captionChanged);
        QSignalSpy established(&connection, &BoardConnection::sessionEstablished);
        QCOMPARE(connection.flagText(), QString("0"));

        connection.connectTo("127.0.0.1");
        QVERIFY(outcomes.wait(kWaitMs));
        QCOMPARE(outcomes.first().first().value<BoardConnection::Outcome>(),
                 BoardConnection::Outcome::Accepted);
        QCOMPARE(connection.flagText(), QString("1"));
        QCOMPARE(captions.last().first().toString(), QString::fromUtf8("青岚看板展示客户端  已连接!"));
        QCOMPARE(established.count(), 1);
        // The greeting reaches the peer asynchronously after the verdict, so this polls instead of
        // comparing at once.
        QTRY_COMPARE_WITH_TIMEOUT(peer.greetings(), 1, kWaitMs);
        QVERIFY(!connection.reconnecting());
        const auto &login = std::get<wire::Login>(peer.received().front());
        QCOMPARE(login.applicationName, QString(wire::kBoardApplication));
        QCOMPARE(login.applicationVersion, QString(wire::kBoardVersion));
        QCOMPARE(login.userName, QString(wire::kBoardUser));
        QCOMPARE(login.password, QString(wire::kBoardPassword));
    }

    // A refusal sets the flag to "2" and starts the retry loop. The second wait shows that a retry
    // really happens and is refused again, and that the flag never passes through "1" on the way.
    void refusedLoginIsARefusalAndKeepsRetrying()
    {
        Peer peer;
        peer.accept = false;
        net::BoardSession session;
        BoardConnection connection(session);
        connection.setPort(peer.port());
        QSignalSpy outcomes(&connection, &BoardConnection::attemptFinished);
        connection.connectTo("127.0.0.1");
        QVERIFY(outcomes.wait(kWaitMs));
        QCOMPARE(outcomes.first().first().value<BoardConnection::Outcome>(),
                 BoardConnection::Outcome::Refused);
        QCOMPARE(connection.flagText(), QString("2"));
        QVERIFY(connection.reconnecting());
        // The board never counts as connected while the server refuses it.
        QVERIFY(outcomes.wait(kWaitMs));
        QCOMPARE(outcomes.last().first().value<BoardConnection::Outcome>(),
                 BoardConnection::Outcome::Refused);
        QCOMPARE(connection.flagText(), QString("2"));
    }

    // With nothing accepting on the port, the outcome is Unreachable, the flag stays "0" and no
    // retry loop starts. This differs from a refusal or a lost session, which both leave the board
    // reconnecting.
    void unreachableServerLeavesTheFlagNeverConnected()
    {
        const test::RefusingPort refusing;
        // A port of 0 means the refusing port could not be set up; errno then gives the reason in
        // the failure message.
        QVERIFY2(refusing.port() != 0, strerror(errno));
        net::BoardSession session;
        BoardConnection connection(session);
        connection.setPort(refusing.port());
        QSignalSpy outcomes(&connection, &BoardConnection::attemptFinished);
        connection.connectTo("127.0.0.1");
        // The outcome may already have been emitted while connectTo() ran, or may come later; both
        // are accepted.
        QVERIFY(outcomes.count() == 1 || outcomes.wait(kWaitMs));
        QCOMPARE(outcomes.first().first().value<BoardConnection::Outcome>(),
                 BoardConnection::Outcome::Unreachable);
        QCOMPARE(connection.flagText(), QString("0"));
        QVERIFY(!connection.reconnecting());
    }

    // abort() drops the peer's socket without a graceful close. The board shows this as flag "2"
    // with the disconnected caption, then reconnects by itself. A second greeting proves that the
    // new session announced itself again.
    void lostConnectionShowsItAndReconnectsWithAnotherGreeting()
    {
        Peer peer;
        net::BoardSession session;
        BoardConnection connection(session);
        connection.setPort(peer.port());
        QSignalSpy established(&connection, &BoardConnection::sessionEstablished);
        QSignalSpy captions(&connection, &BoardConnection::captionChanged);
        connection.connectTo("127.0.0.1");
        QVERIFY(established.wait(kWaitMs));
        QTRY_COMPARE_WITH_TIMEOUT(peer.greetings(), 1, kWaitMs);

        peer.channel()->socket()->abort();
        QTRY_COMPARE_WITH_TIMEOUT(connection.flagText(), QString("2"), kWaitMs);
        QCOMPARE(captions.last().first().toString(), QString::fromUtf8("青岚看板展示客户端  已断开连接!"));
        QVERIFY(connection.reconnecting());

        // The wait covers one reconnect interval plus the usual margin, because the board waits
        // that interval before its next attempt.
        QVERIFY(established.wait(BoardConnection::kReconnectIntervalMs + kWaitMs));
        QCOMPARE(connection.flagText(), QString("1"));
        QCOMPARE(captions.last().first().toString(), QString::fromUtf8("青岚看板展示客户端  已连接!"));
        QTRY_COMPARE_WITH_TIMEOUT(peer.greetings(), 2, kWaitMs);
        QVERIFY(!connection.reconnecting());
    }

    // The peer never answers a select, so each select can only end through the session's 200 ms
    // request timeout. The first timed-out reply still leaves the flag at "1". After the second
    // unanswered select the flag goes to "2" and the board reconnects, which succeeds because the
    // peer is still listening.
    void serverThatStopsAnsweringCountsAsLost()
    {
        Peer peer; // accepts the login, then answers nothing
        net::BoardSession session;
        session.setRequestTimeout(200);
        BoardConnection connection(session);
        connection.setPort(peer.port());
        QSignalSpy established(&connection, &BoardConnection::sessionEstablished);
        connection.connectTo("127.0.0.1");
        QVERIFY(established.wait(kWaitMs));

        QSignalSpy replies(&session, &net::BoardSession::replyReady);
        session.select("select count(*) as cnt from abc");
        QVERIFY(replies.wait(kWaitMs));
        QCOMPARE(connection.flagText(), QString("1")); // one slow answer is not a loss
        session.select("select count(*) as cnt from abc");
        QTRY_COMPARE_WITH_TIMEOUT(connection.flagText(), QString("2"), kWaitMs);
        QVERIFY(connection.reconnecting());
        // The peer still listens: the board is back on a new connection.
        QVERIFY(established.wait(BoardConnection::kReconnectIntervalMs + kWaitMs));
    }

    // Only broadcasts that start with an upper-case "UM" reach the marquee, and the prefix is
    // stripped. Coded message 91 raises neither signal. All four messages travel in order on one
    // connection, so once verifiedUser has arrived the earlier ones have been handled and the
    // marquee count is final.
    void serverMessagesReachTheBoard()
    {
        Peer peer;
        net::BoardSession session;
        BoardConnection connection(session);
        connection.setPort(peer.port());
        QSignalSpy established(&connection, &BoardConnection::sessionEstablished);
        QSignalSpy marquee(&connection, &BoardConnection::marqueeTextReceived);
        QSignalSpy verified(&connection, &BoardConnection::verifiedUser);
        connection.connectTo("127.0.0.1");
        QVERIFY(established.wait(kWaitMs));
        peer.channel()->send(wire::Broadcast{"um lower case is not ours"});
        peer.channel()->send(wire::Broadcast{QString::fromUtf8("UM今日安全生产")});
        peer.channel()->send(wire::ServerCodedMessage{91, "x"});
        peer.channel()->send(wire::ServerCodedMessage{wire::coded_message::kVerifiedUser, ""});
        QVERIFY(verified.wait(kWaitMs));
        QCOMPARE(marquee.count(), 1);
        QCOMPARE(marquee.first().first().toString(), QString::fromUtf8("今日安全生产"));
    }

    // The prefix must be exactly "UM", case included, and is stripped only once. For example,
    // "UMUM" gives "UM", and a bare "UM" gives an empty string rather than no text.
    void marqueeBroadcastTexts()
    {
        QCOMPARE(board::marqueeTextOfBroadcast("UMhello"), std::optional<QString>("hello"));
        QCOMPARE(board::marqueeTextOfBroadcast("UM"), std::optional<QString>(""));
        QCOMPARE(board::marqueeTextOfBroadcast("UMUM"), std::optional<QString>("UM"));
        QCOMPARE(board::marqueeTextOfBroadcast("Um x"), std::nullopt);
        QCOMPARE(board::marqueeTextOfBroadcast("U"), std::nullopt);
        QCOMPARE(board::marqueeTextOfBroadcast(""), std::nullopt);
    }

    // Each pressed() counts one login attempt, and messagesFor() gives the dialog texts for an
    // outcome. From the third press on, any outcome but Accepted ends the program. A refusal then
    // ends its messages with the notice that 3 attempts were reached, and the fourth press still
    // ends the program.
    void threeOrMoreFailedAttemptsEndTheProgram()
    {
        using O = BoardConnection::Outcome;
        board::LoginAttempts attempts;
        attempts.pressed();
        QCOMPARE(attempts.messagesFor(O::Unreachable),
                 QStringList{QString::fromUtf8("无法连接！请确认服务器地址正确且服务器已启动！")});
        QVERIFY(!attempts.endsProgram(O::Refused));
        attempts.pressed();
        QCOMPARE(attempts.messagesFor(O::Refused),
                 QStringList{QString::fromUtf8("登录被拒绝！请确认用户名、密码是否正确")});
        attempts.pressed();
        QVERIFY(attempts.messagesFor(O::Accepted).isEmpty());
        QVERIFY(!attempts.endsProgram(O::Accepted));
        QVERIFY(attempts.endsProgram(O::Unreachable));
        QCOMPARE(attempts.messagesFor(O::Refused).last(),
                 QString::fromUtf8("您的尝试次数已达到3次，系统即将关闭！"));
        attempts.pressed();
        QVERIFY(attempts.endsProgram(O::Refused)); // past 3 as well
    }
};

QTEST_GUILESS_MAIN(TestBoardConnection)
#include "test_board_connection.moc"
