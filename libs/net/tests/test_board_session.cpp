// BoardSession against a scripted peer on loopback: the peer plays the server's side of the frames.
#include "net/board_session.h"
#include "test_support/ports.h"
#include "test_support/scripted_peer.h"
#include "test_support/session_waits.h"

#include <QSignalSpy>
#include <QTest>

using namespace qlkb;
using test::ScriptedServer;

namespace {

// The longest a test waits for what must come. What comes on time comes far sooner; a slow or loaded
// machine gets this long.
constexpr int kPatienceMs = 30000;
// The time limit of connecting and of the login where that limit is not what a test looks at: longer than
// any wait, so that the limit never ends a wait in place of what the test waits for.
constexpr int kConnectLimitMs = 2 * kPatienceMs;

// A RowBatch frame of `rows` rows of `width` nulls, one byte each on the wire, built as a server streams it.
QByteArray nullBatch(quint32 requestId, int rows, int width)
{
    wire::RowWriter row;
    for (int i = 0; i < width; ++i)
        row.null();
    wire::RowBatchBuilder batch(requestId);
    for (int i = 0; i < rows; ++i)
        batch.append(row);
    return batch.takeFrame();
}

// Collects the session's replies by request id.
struct ReplyLog
{
    explicit ReplyLog(net::BoardSession &session)
    {
        QObject::connect(&session, &net::BoardSession::replyReady, &session,
                         [this](const net::Reply &r) { replies.insert(r.requestId, r); });
    }
    bool waitFor(qsizetype count, int ms = kPatienceMs)
    {
        return QTest::qWaitFor([this, count] { return replies.size() >= count; }, ms);
    }
    QHash<quint32, net::Reply> replies;
};

} // namespace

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
                    {{"id", wire::FieldType::Integer, 0}, {"名", wire::FieldType::String, 20}}});
                peer.send(wire::RowBatch{s->requestId, {{wire::Value::integer(1), wire::Value::text("甲")}}});
                peer.send(wire::RowBatch{s->requestId, {{wire::Value::integer(2), wire::Value::null()}}});
                peer.send(wire::ResultEnd{s->requestId, 2, {}});
            }
        });
        net::BoardSession session;
        QSignalSpy connectedSpy(&session, &net::BoardSession::connected);
        session.connectToServer("127.0.0.1", peer.port(), kConnectLimitMs);
        session.sendCodedMessage(wire::coded_message::kBoardGreeting, {});
        const quint32 id = session.select("SELECT * From abc");
        const net::Reply reply = qlkb::test::waitForReply(session, id, kPatienceMs);
        QVERIFY2(reply.ok, qPrintable(reply.error));
        QCOMPARE(connectedSpy.count(), 1);
        QCOMPARE(reply.result.rows.size(), 2);
        QCOMPARE(reply.result.value(0, "名"), wire::Value::text("甲"));
        QVERIFY(reply.result.value(1, "名").isNull());
        // The login came first, then the held-back coded message and select in the order they were made.
        QCOMPARE(peer.received().size(), size_t(3));
        QVERIFY(std::holds_alternative<wire::Login>(peer.received()[0]));
        QCOMPARE(std::get<wire::ClientCodedMessage>(peer.received()[1]).id,
                 wire::coded_message::kBoardGreeting);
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
        session.connectToServer("127.0.0.1", peer.port(), kConnectLimitMs);
        const quint32 id = session.execute("delete from orderform");
        const net::Reply reply = qlkb::test::waitForReply(session, id, kPatienceMs);
        QVERIFY(!reply.ok);
        QCOMPARE(reply.error, QString("Login refused"));
        QCOMPARE(refused.count(), 1);
        QVERIFY(gone.count() == 1 || gone.wait(kPatienceMs));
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
        session.connectToServer("127.0.0.1", peer.port(), kConnectLimitMs);
        QVERIFY(qlkb::test::waitForLogin(session, kPatienceMs));
        QSignalSpy replies(&session, &net::BoardSession::replyReady);
        session.select("select 1");
        QVERIFY(replies.wait(kPatienceMs));
        const auto reply = replies.first().first().value<net::Reply>();
        QVERIFY(!reply.ok);
        QCOMPARE(reply.error, QString("Request timed out"));
        QVERIFY(session.isLoggedIn());
    }

    // Each answer goes once to the handler of its request, from the event loop; a handler whose context is
    // gone gets nothing, and an answer nobody waits for any more is still told by replyReady.
    void answerGoesToItsHandlerOnceUnlessItsContextIsGone()
    {
        ScriptedServer peer;
        peer.onMessage([&peer](const wire::Message &m) {
            if (std::holds_alternative<wire::Login>(m))
                peer.send(wire::LoginVerdict{true, {}});
            else if (const auto *e = std::get_if<wire::Execute>(&m))
                peer.send(wire::ExecResult{e->requestId, true, e->requestId, {}});
        });
        net::BoardSession session;
        session.connectToServer("127.0.0.1", peer.port());
        ReplyLog log(session);
        QList<qint64> handled;
        auto gone = std::make_unique<QObject>();
        const quint32 first = session.execute("update a set b=1");
        QVERIFY(session.whenAnswered(first, gone.get(),
                                     [&handled](const net::Reply &r) { handled << r.rowsAffected; }));
        const quint32 second = session.execute("update a set b=2");
        QVERIFY(session.whenAnswered(second, &session,
                                     [&handled](const net::Reply &r) { handled << r.rowsAffected; }));
        const quint32 third = session.execute("update a set b=3");
        QVERIFY(session.whenAnswered(third, nullptr,
                                     [&handled](const net::Reply &r) { handled << r.rowsAffected; }));
        QVERIFY(handled.isEmpty()); // nothing is answered inside the call that sends
        gone.reset();
        QVERIFY(log.waitFor(3));
        QCOMPARE(handled, (QList<qint64>{second, third}));
        // Answered requests take no handler any more.
        QVERIFY(!session.whenAnswered(second, &session, [&handled](const net::Reply &) { handled << -1; }));
    }

    void malformedFrameFromThePeerEndsTheSession()
    {
        ScriptedServer peer;
        peer.onMessage([&peer](const wire::Message &) {
            peer.channel()->socket()->write(QByteArray::fromHex("7fffffff"));
        });
        net::BoardSession session;
        QSignalSpy gone(&session, &net::BoardSession::disconnected);
        session.connectToServer("127.0.0.1", peer.port(), kConnectLimitMs);
        QVERIFY(gone.wait(kPatienceMs));
        QVERIFY(!session.isLoggedIn());
    }

    // A server streaming batches of nulls: each one is cheap on the wire but takes a whole Value per null
    // once decoded. The answer is refused once its decoded size would pass the cap, before the batch that
    // would pass it is built; its remaining frames, one as large as a frame can be, are passed over and
    // the next request on the connection is answered.
    void answerPastTheCapFailsOnlyItsRequest()
    {
        ScriptedServer peer;
        peer.onMessage([&peer](const wire::Message &m) {
            if (std::holds_alternative<wire::Login>(m))
                peer.send(wire::LoginVerdict{true, {}});
            const auto *s = std::get_if<wire::Select>(&m);
            if (!s)
                return;
            peer.send(wire::ResultHeader{s->requestId, {{"n", wire::FieldType::Integer, 0}}});
            if (s->sql == "nulls") {
                // 1 MB on the wire, about 69 MiB once decoded: four of them pass the cap.
                const QByteArray batch = nullBatch(s->requestId, 500, 2000);
                for (int i = 0; i < 6; ++i)
                    peer.channel()->sendEncoded(batch);
                const int wholeFrame = int(wire::kMaxFrameBytes) - (1 + 1 + 4 + 4);
                peer.channel()->sendEncoded(nullBatch(s->requestId, 1, wholeFrame));
                peer.send(wire::ResultEnd{s->requestId, 3001, {}});
            } else {
                peer.send(wire::RowBatch{s->requestId, {{wire::Value::integer(7)}}});
                peer.send(wire::ResultEnd{s->requestId, 1, {}});
            }
        });
        net::BoardSession session;
        ReplyLog log(session);
        QSignalSpy gone(&session, &net::BoardSession::disconnected);
        session.connectToServer("127.0.0.1", peer.port(), kConnectLimitMs);
        const quint32 nulls = session.select("nulls");
        const quint32 next = session.select("select 7");
        QVERIFY(log.waitFor(2));

        const net::Reply refused = log.replies.value(nulls);
        QVERIFY(!refused.ok);
        QVERIFY2(refused.error.startsWith("Result too large"), qPrintable(refused.error));
        QVERIFY(refused.result.rows.isEmpty());
        // What was decoded for the answer never passed the cap, and the cap was met by the sum of its
        // batches, none of them too large on its own.
        QVERIFY2(refused.decodedBytes <= net::kMaxDecodedAnswerBytes,
                 qPrintable(QString::number(refused.decodedBytes)));
        QVERIFY2(refused.decodedBytes > net::kMaxDecodedAnswerBytes / 2,
                 qPrintable(QString::number(refused.decodedBytes)));

        const net::Reply answered = log.replies.value(next);
        QVERIFY2(answered.ok, qPrintable(answered.error));
        QCOMPARE(answered.result.rows.size(), 1);
        QCOMPARE(answered.result.rows[0][0], wire::Value::integer(7));
        QVERIFY(session.isLoggedIn());
        QCOMPARE(gone.count(), 0);
    }

    // A large answer that stays under the cap arrives whole: pages of order rows, and a blob.
    void largeAnswerUnderTheCapArrivesWhole()
    {
        constexpr int kBatches = 80, kBatchRows = 500;
        ScriptedServer peer;
        peer.onMessage([&peer](const wire::Message &m) {
            if (std::holds_alternative<wire::Login>(m))
                peer.send(wire::LoginVerdict{true, {}});
            if (const auto *s = std::get_if<wire::Select>(&m)) {
                peer.send(wire::ResultHeader{s->requestId, {{"id", wire::FieldType::Integer, 0}}});
                wire::RowBatchBuilder batch(s->requestId);
                wire::RowWriter row;
                for (int i = 0; i < kBatches * kBatchRows; ++i) {
                    row.clear();
                    row.integer(i);
                    row.text(wire::Value::Kind::Text, "SC2026-12-" + std::to_string(10000 + i));
                    row.text(wire::Value::Kind::Text, "华东一线装配车间");
                    row.text(wire::Value::Kind::DateTime, "2026-12-01 08:30:00");
                    row.text(wire::Value::Kind::Decimal, "1250.50");
                    row.null();
                    for (int c = 0; c < 14; ++c)
                        row.text(wire::Value::Kind::Text, "已完成");
                    batch.append(row);
                    if (batch.rowCount() == kBatchRows)
                        peer.channel()->sendEncoded(batch.takeFrame());
                }
                peer.send(wire::ResultEnd{s->requestId, quint64(kBatches * kBatchRows), {}});
            } else if (const auto *b = std::get_if<wire::BlobFetch>(&m)) {
                peer.send(wire::BlobResult{b->requestId, true, QByteArray(8 * 1024 * 1024, 'p')});
            }
        });
        net::BoardSession session;
        ReplyLog log(session);
        session.connectToServer("127.0.0.1", peer.port(), kConnectLimitMs);
        const quint32 rows = session.select("select * from orderform");
        const quint32 blob = session.fetchBlob("orderform", "picture", "where id=1");
        QVERIFY(log.waitFor(2));

        const net::Reply page = log.replies.value(rows);
        QVERIFY2(page.ok, qPrintable(page.error));
        QCOMPARE(page.result.rows.size(), kBatches * kBatchRows);
        const wire::Row &last = page.result.rows.last();
        QCOMPARE(last.size(), 20);
        QCOMPARE(last[0], wire::Value::integer(kBatches * kBatchRows - 1));
        QCOMPARE(last[1], wire::Value::text(QString("SC2026-12-%1").arg(10000 + kBatches * kBatchRows - 1)));
        QCOMPARE(last[2], wire::Value::text("华东一线装配车间"));
        QVERIFY(last[5].isNull());
        QVERIFY2(page.decodedBytes > 64ll * 1024 * 1024, qPrintable(QString::number(page.decodedBytes)));
        QVERIFY(page.decodedBytes <= net::kMaxDecodedAnswerBytes);

        const net::Reply picture = log.replies.value(blob);
        QVERIFY2(picture.ok, qPrintable(picture.error));
        QCOMPARE(picture.blob.size(), 8 * 1024 * 1024);
        QVERIFY(picture.decodedBytes >= picture.blob.size());
    }

    // A blob too large for one frame comes in pieces: the reply holds them joined in the order they came.
    // Pieces that pass the cap together fail their request alone; the rest of that answer is passed
    // over and the connection goes on.
    void blobInPiecesIsJoinedAndCapped()
    {
        constexpr qsizetype kPiece = wire::kBlobPieceBytes;
        auto pieceData = [](int i) { return QByteArray(kPiece, char('a' + i % 26)); };
        ScriptedServer peer;
        peer.onMessage([&](const wire::Message &m) {
            if (std::holds_alternative<wire::Login>(m))
                peer.send(wire::LoginVerdict{true, {}});
            const auto *b = std::get_if<wire::BlobFetch>(&m);
            if (!b)
                return;
            if (b->where == "big") {
                for (int i = 0; i < 20; ++i)
                    peer.send(wire::BlobPiece{b->requestId, pieceData(i)});
                peer.send(wire::BlobResult{b->requestId, true, "end"});
            } else if (b->where == "huge") {
                const QByteArray piece = wire::encodeFrame(wire::BlobPiece{b->requestId, pieceData(0)});
                const qint64 pieces = net::kMaxDecodedAnswerBytes / kPiece + 2;
                for (qint64 i = 0; i < pieces; ++i)
                    peer.channel()->sendEncoded(piece);
                peer.send(wire::BlobResult{b->requestId, true, "end"});
            } else {
                peer.send(wire::BlobResult{b->requestId, true, "small"});
            }
        });
        net::BoardSession session;
        ReplyLog log(session);
        QSignalSpy gone(&session, &net::BoardSession::disconnected);
        session.connectToServer("127.0.0.1", peer.port(), kConnectLimitMs);
        const quint32 big = session.fetchBlob("orderform", "picture", "big");
        const quint32 huge = session.fetchBlob("orderform", "picture", "huge");
        const quint32 small = session.fetchBlob("orderform", "picture", "small");
        QVERIFY(log.waitFor(3));

        QByteArray whole;
        for (int i = 0; i < 20; ++i)
            whole += pieceData(i);
        whole += "end";
        const net::Reply joined = log.replies.value(big);
        QVERIFY2(joined.ok, qPrintable(joined.error));
        QVERIFY(joined.found);
        QCOMPARE(joined.blob.size(), whole.size());
        QVERIFY(joined.blob == whole);
        QVERIFY(joined.decodedBytes >= whole.size());

        const net::Reply refused = log.replies.value(huge);
        QVERIFY(!refused.ok);
        QVERIFY2(refused.error.startsWith("Result too large"), qPrintable(refused.error));
        QVERIFY(refused.blob.isEmpty());
        QVERIFY(refused.decodedBytes <= net::kMaxDecodedAnswerBytes);

        const net::Reply after = log.replies.value(small);
        QVERIFY2(after.ok, qPrintable(after.error));
        QCOMPARE(after.blob, QByteArray("small"));
        QVERIFY(session.isLoggedIn());
        QCOMPARE(gone.count(), 0);
    }

    void closedPortReportsConnectFailed()
    {
        const test::RefusingPort closed;
        QVERIFY2(closed.port() != 0, "no loopback port could be bound");
        net::BoardSession session;
        QSignalSpy failed(&session, &net::BoardSession::connectFailed);
        // The refusal, not the time limit, must end the attempt.
        session.connectToServer("127.0.0.1", closed.port(), kConnectLimitMs);
        QVERIFY(failed.count() == 1 || failed.wait(kPatienceMs));
        QVERIFY2(failed.first().first().toString() != QStringLiteral("Connection timed out"),
                 qPrintable(failed.first().first().toString()));
        QCOMPARE(session.state(), net::BoardSession::State::Disconnected);
    }
};

QTEST_GUILESS_MAIN(TestBoardSession)
#include "test_board_session.moc"
