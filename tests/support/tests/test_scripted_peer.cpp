// The scripted server and client against each other: what the tests built on them take for granted.
#include "test_support/scripted_peer.h"

#include "wire/passwords.h"

#include <QTest>

using namespace qlkb;
using test::ScriptedClient;
using test::ScriptedServer;

// Runs ScriptedServer and ScriptedClient against each other on one thread; each client wait runs
// the event loop that the server needs to accept connections and answer.
class TestScriptedPeer : public QObject
{
    Q_OBJECT
private slots:
    void greetingScriptAndRecordMeetTheClient()
    {
        ScriptedServer server;
        // The greeting goes out on accept, before the client sends anything, so it is the first
        // message that next() returns.
        server.greetWith(wire::ServerCodedMessage{90, "90"});
        server.onMessage([&server](const wire::Message &m) {
            if (std::holds_alternative<wire::Login>(m))
                server.send(wire::LoginVerdict{true, {}});
            else
                server.send(wire::Broadcast{"answer"});
        });
        ScriptedClient client;
        QVERIFY(client.connectTo(server.port()));
        QCOMPARE(client.next(), std::optional<wire::Message>(wire::ServerCodedMessage{90, "90"}));
        client.logIn();
        QCOMPARE(client.next(), std::optional<wire::Message>(wire::LoginVerdict{true, {}}));
        // Exactly one message is recorded, the login, because the greeting was sent by the server
        // and is not among the messages it received.
        QCOMPARE(server.received().size(), size_t(1));
        QCOMPARE(std::get<wire::Login>(server.received().front()),
                 (wire::Login{wire::kBoardApplication, wire::kBoardVersion, wire::kBoardUser,
                              wire::kBoardPassword}));
        // Nothing more came after the verdict: the answer to a later message is next.
        client.send(wire::ClientCodedMessage{88, "x"});
        QCOMPARE(client.next(), std::optional<wire::Message>(wire::Broadcast{"answer"}));
        // With nothing to come, the client stops waiting at its time.
        QVERIFY(!client.next(100));
    }

    void whatTheServerSentBeforeClosingStaysReadable()
    {
        ScriptedServer server;
        server.onMessage([&server](const wire::Message &) {
            server.send(wire::Broadcast{"last words"});
            // The broadcast is queued just before the disconnect, so it must still reach the
            // client ahead of the close.
            server.channel()->socket()->disconnectFromHost();
        });
        ScriptedClient client;
        QVERIFY(client.connectTo(server.port()));
        client.send(wire::ClientCodedMessage{88, "x"});
        QVERIFY(client.waitClosed());
        // After waitClosed() the broadcast is already buffered, so a zero timeout still decodes
        // it; the next call finds nothing left.
        QCOMPARE(client.next(0), std::optional<wire::Message>(wire::Broadcast{"last words"}));
        QVERIFY(!client.next(0));
    }

    void bytesThatDoNotDecodeEndTheReading()
    {
        ScriptedServer server;
        server.onMessage([&server](const wire::Message &) {
            // The undecodable bytes come ahead of a valid frame, so the broadcast behind them must
            // never be returned.
            server.channel()->socket()->write(QByteArray::fromHex("7fffffff"));
            server.send(wire::Broadcast{"after the damage"});
        });
        ScriptedClient client;
        QVERIFY(client.connectTo(server.port()));
        client.logIn();
        // Once the decoder has failed, neither a long wait nor an immediate second call yields a
        // message.
        QVERIFY(!client.next(1000));
        QVERIFY(!client.next(0));
    }
};

QTEST_GUILESS_MAIN(TestScriptedPeer)
#include "test_scripted_peer.moc"
