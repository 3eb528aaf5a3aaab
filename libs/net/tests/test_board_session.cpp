// BoardSession against a scripted peer on loopback: the peer plays the server's side of the frames.
#include "net/board_session.h"
#include "test_support/ports.h"
#include "test_support/scripted_peer.h"

#include <QSignalSpy>
#include <QTest>

using namespace qlkb;
using test::ScriptedServer;

class TestBoardSession : public QObject
{
    Q_OBJECT
private slots:
    void requestsWaitForTheVerdictAndResultsAreAssembled()
    {
        ScriptedServer peer;
        peer.onMessage([&peer](const wire::Message &m) {
            if (std::holds_alternative<wire::Login>(m)) {
                peer.send(wire::LoginVerdict{true, {}});
            } else if (auto *s = std::get_if<wire::Select>(&m)) {
                peer.send(wire::ResultHeader{
                    s->requestId,
                    {{"id", wire::field_type::Integer, 0}, {"名", wire::field_type::String, 20}}});
                peer.send(wire::RowBatch{s->requestId, {{wire::Value::integer(1), wire::Value::text("甲")}}});
                peer.send(wire::RowBatch{s->requestId, {{wire::Value::integer(2), wire::Value::null()}}});
                peer.send(wire::ResultEnd{s->requestId, 2, {}});
            }
        });
        net::BoardSession session;
        QSignalSpy connectedSpy(&session, &net::BoardSession::connected);
        session.connectToServer("127.0.0.1", peer.port());
        session.sendCodedMessage(wire::coded_message::BoardGreeting, {});
        const quint32 id = session.select("SELECT * From abc");
        const net::Reply reply = session.waitForReply(id, 5000);
        QVERIFY2(reply.ok, qPrintable(reply.error));
        QCOMPARE(connectedSpy.count(), 1);
        QCOMPARE(reply.result.rows.size(), 2);
        QCOMPARE(reply.result.value(0, "名"), wire::Value::text("甲"));
        QVERIFY(reply.result.value(1, "名").isNull());
        // The login came first, then the held-back coded message and select in the order they were made.
        QCOMPARE(peer.received().size(), size_t(3));
        QVERIFY(std::holds_alternative<wire::Login>(peer.received()[0]));
        QCOMPARE(std::get<wire::ClientCodedMessage>(peer.received()[1]).id,
                 wire::coded_message::BoardGreeting);
        QVERIFY(std::holds_alternative<wire::Select>(peer.received()[2]));
    }

    void refusedLoginFailsHeldBackRequests()
    {
        ScriptedServer peer;
        peer.onMessage([&peer](const wire::Message &m) {
            if (std::holds_alternative<wire::Login>(m)) {
                peer.send(wire::LoginVerdict{false, wire::kLoginRefusedText});
                peer.channel()->socket()->disconnectFromHost();
            }
        });
        net::BoardSession session;
        QSignalSpy refused(&session, &net::BoardSession::loginRefused);
        QSignalSpy gone(&session, &net::BoardSession::disconnected);
        session.connectToServer("127.0.0.1", peer.port());
        const quint32 id = session.execute("delete from orderform");
        const net::Reply reply = session.waitForReply(id, 5000);
        QVERIFY(!reply.ok);
        QCOMPARE(reply.error, QString("Login refused"));
        QCOMPARE(refused.count(), 1);
        QVERIFY(gone.count() == 1 || gone.wait(5000));
        QCOMPARE(session.state(), net::BoardSession::State::Disconnected);
        // Only the login reached the peer.
        QCOMPARE(peer.received().size(), size_t(1));
    }

    void unansweredRequestTimesOut()
    {
        ScriptedServer peer;
        peer.onMessage([&peer](const wire::Message &m) {
            if (std::holds_alternative<wire::Login>(m))
                peer.send(wire::LoginVerdict{true, {}});
        });
        net::BoardSession session;
        session.setRequestTimeout(300);
        session.connectToServer("127.0.0.1", peer.port());
        QVERIFY(session.waitForLogin(5000));
        QSignalSpy replies(&session, &net::BoardSession::replyReady);
        session.select("select 1");
        QVERIFY(replies.wait(5000));
        const auto reply = replies.first().first().value<net::Reply>();
        QVERIFY(!reply.ok);
        QCOMPARE(reply.error, QString("Request timed out"));
        QVERIFY(session.isLoggedIn());
    }

    void malformedFrameFromThePeerEndsTheSession()
    {
        ScriptedServer peer;
        peer.onMessage([&peer](const wire::Message &) {
            peer.channel()->socket()->write(QByteArray::fromHex("7fffffff"));
        });
        net::BoardSession session;
        QSignalSpy gone(&session, &net::BoardSession::disconnected);
        session.connectToServer("127.0.0.1", peer.port());
        QVERIFY(gone.wait(5000));
        QVERIFY(!session.isLoggedIn());
    }

    void closedPortReportsConnectFailed()
    {
        const quint16 port = test::freeLoopbackPort();
        net::BoardSession session;
        QSignalSpy failed(&session, &net::BoardSession::connectFailed);
        session.connectToServer("127.0.0.1", port, 2000);
        QVERIFY(failed.count() == 1 || failed.wait(5000));
        QCOMPARE(session.state(), net::BoardSession::State::Disconnected);
    }
};

QTEST_GUILESS_MAIN(TestBoardSession)
#include "test_board_session.moc"
