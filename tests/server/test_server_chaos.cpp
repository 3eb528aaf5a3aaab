// The data server under clients that misbehave in every way a factory network can make them: they drop
// the connection in the middle of an answer or of a transaction, send garbage, send many requests at once
// and leave, or log in with a wrong password, all mixed with well-behaved boards. Afterwards the server
// must still run, answer a new board at once, hold exactly the data it held before, and not have grown.
#include "server_process.h"
#include "test_support/scripted_peer.h"

#include "net/board_session.h"
#include "wire/codec.h"

#include <QRandomGenerator>
#include <QTest>

using namespace qlkb;

namespace {

constexpr int kSampleOrders = 300;

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitizerBuild = true;
#else
constexpr bool kSanitizerBuild = false;
#endif

// Requests time out early here: a server that stops serving fails the test at once.
constexpr int kRequestTimeoutMs = 5000;

std::unique_ptr<net::BoardSession> board(quint16 port, const net::LoginData &login = {})
{
    return connectBoard(port, login, kRequestTimeoutMs);
}

net::Reply run(net::BoardSession &s, quint32 id)
{
    return s.waitForReply(id, kRequestTimeoutMs);
}

qint64 orderCount(net::BoardSession &s)
{
    const net::Reply r = run(s, s.select(QStringLiteral("select count(*) as cnt from orderform")));
    return r.ok ? r.result.value(0, QStringLiteral("cnt")).toInteger() : -1;
}

enum class Misdeed {
    LeaveInsideAnswer,      // asks for every order and closes before the answer is read
    LeaveInsideTransaction, // deletes every order inside a transaction and closes
    Garbage,                // logs in, then sends bytes that are no frame
    PipelineAndLeave,       // sends 40 requests at once and closes after the first answer
    WrongPassword,          // is refused
    BehavedBoard,           // count + page, checked
};

} // namespace

class TestServerChaos : public QObject
{
    Q_OBJECT
    std::unique_ptr<ServerProcess> server;
    QRandomGenerator m_random{20261212};

    // One client's turn; false with a reason when a well-behaved board got a wrong answer.
    bool act(Misdeed misdeed, QString *why)
    {
        const quint16 port = server->port();
        switch (misdeed) {
        case Misdeed::LeaveInsideAnswer: {
            auto s = board(port);
            if (!s->waitForLogin())
                return true; // a refused or slow login is no fault of the server's here
            s->select(QStringLiteral("select * from orderform, qx"));
            QTest::qWait(1);
            return true; // destroyed: the connection closes with the answer under way
        }
        case Misdeed::LeaveInsideTransaction: {
            auto s = board(port);
            if (!s->waitForLogin())
                return true;
            if (run(*s, s->beginTransaction()).ok)
                run(*s, s->execute(QStringLiteral("delete from orderform")));
            return true;
        }
        case Misdeed::Garbage: {
            test::ScriptedClient raw;
            if (!raw.connectTo(port))
                return true;
            raw.logIn();
            // A request with a few bytes after its length prefix changed: a wrong length, version, type
            // or field, or now and then a request that still decodes and asks for something odd.
            QByteArray frame = wire::encodeFrame(
                wire::Select{7, {}, QStringLiteral("select top 5 * from abc where 客户名称 <> 'x'"), {}});
            for (int i = int(m_random.bounded(1, 4)); i > 0; --i)
                frame[int(m_random.bounded(2, int(frame.size())))] = char(m_random.bounded(256));
            raw.write(frame);
            raw.socket().waitForBytesWritten(1000);
            raw.socket().waitForReadyRead(20);
            return true;
        }
        case Misdeed::PipelineAndLeave: {
            auto s = board(port);
            if (!s->waitForLogin())
                return true;
            quint32 first = 0;
            for (int i = 0; i < 40; ++i) {
                const quint32 id = s->select(QStringLiteral("select top 20 * from abc order by 交货日期,id"));
                first = first ? first : id;
            }
            run(*s, first);
            return true;
        }
        case Misdeed::WrongPassword: {
            net::LoginData login;
            login.password = QStringLiteral("wrong");
            auto s = board(port, login);
            s->waitForLogin(5000);
            return true;
        }
        case Misdeed::BehavedBoard: {
            auto s = board(port);
            if (!s->waitForLogin()) {
                *why = QStringLiteral("a board could not log in");
                return false;
            }
            const qint64 n = orderCount(*s);
            const net::Reply page =
                run(*s, s->select(QStringLiteral("select top 20 * from abc order by 交货日期,id")));
            if (n != kSampleOrders || !page.ok || page.result.rows.size() != 20) {
                *why = QStringLiteral("a board saw %1 orders and a page of %2 rows (%3)")
                           .arg(n)
                           .arg(page.result.rows.size())
                           .arg(page.error);
                return false;
            }
            return true;
        }
        }
        return true;
    }

private slots:
    void initTestCase()
    {
        server = std::make_unique<ServerProcess>(kSampleOrders);
        QVERIFY2(server->start(), qPrintable(server->error()));
    }

    void cleanupTestCase()
    {
        QCOMPARE(server->stop(), 0);
        server.reset();
    }

    void serverOutlastsMisbehavingClients()
    {
        // Warm up: the sessions' connections and statement caches are made, as on a running server.
        for (int i = 0; i < 20; ++i) {
            QString why;
            QVERIFY2(act(Misdeed::BehavedBoard, &why), qPrintable(why));
        }
        const long rssBefore = server->residentKb();

        for (int turn = 0; turn < 400; ++turn) {
            const auto misdeed = static_cast<Misdeed>(m_random.bounded(6));
            QString why;
            QVERIFY2(act(misdeed, &why), qPrintable(QStringLiteral("turn %1: %2").arg(turn).arg(why)));
        }

        // Every transaction left open was rolled back, and a new board is served at once.
        auto after = board(server->port());
        QVERIFY(after->waitForLogin());
        QDeadlineTimer deadline(10000);
        net::Reply write;
        do {
            write = run(*after, after->execute(QStringLiteral("update marquee set msg = msg where id = 1")));
        } while (!write.ok && !deadline.hasExpired());
        QVERIFY2(write.ok, qPrintable(write.error));
        QCOMPARE(orderCount(*after), qint64(kSampleOrders));

        // What the departed clients left is freed: the server holds about what it held before. (In the
        // address sanitizer's build freed memory waits in its quarantine; there its leak check at the
        // server's exit, seen in cleanupTestCase's exit code, does this job.)
        const long rssAfter = server->residentKb();
        if (!kSanitizerBuild)
            QVERIFY2(
                rssAfter < rssBefore + 32 * 1024,
                qPrintable(QStringLiteral("RSS %1 kB before, %2 kB after").arg(rssBefore).arg(rssAfter)));
        QVERIFY(!server->log().contains(QStringLiteral("General Error")));
    }
};

QTEST_GUILESS_MAIN(TestServerChaos)
#include "test_server_chaos.moc"
