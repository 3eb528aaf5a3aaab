// The data server under clients that misbehave in every way a factory network or a hostile board PC can
// make them: they drop the connection in the middle of an answer or of a transaction, send garbage, send
// many requests at once and leave, log in with a wrong password, send transaction statements as SQL, start
// queries that would run for minutes and leave, or pile up large requests, all mixed with well-behaved
// boards and boards that write. Afterwards the server must still run, answer a new board at once, hold
// exactly the data it held before plus every write it acknowledged (also after kill -9), and not have grown.
#include "server_process.h"
#include "test_support/scripted_peer.h"
#include "test_support/session_waits.h"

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

// Far longer than a request takes on a loaded machine: a server that stops serving fails the test.
constexpr int kRequestTimeoutMs = 20000;

std::unique_ptr<net::BoardSession> board(quint16 port, const net::LoginData &login = {})
{
    return connectBoard(port, login, kRequestTimeoutMs);
}

net::Reply run(net::BoardSession &s, quint32 id)
{
    return qlkb::test::waitForReply(s, id, kRequestTimeoutMs);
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
    WrongPassword,          // is refused (and mostly leaves before the delayed verdict)
    BehavedBoard,           // count + page, checked
    TransactionSql,         // sends BEGIN as SQL, then a write, and leaves: BEGIN must be refused
    LongQuery,              // starts a query that would run for minutes and leaves at once
    Writer,                 // adds a marquee row; every acknowledged one must survive
};
constexpr int kMisdeeds = 9;

// A query that counts for minutes unless the server ends it.
const QString kEndlessQuery = QStringLiteral("with recursive n(i) as (select 1 union all select i + 1 from n "
                                             "where i < 4000000000) select count(*) from n");

} // namespace

class TestServerChaos : public QObject
{
    Q_OBJECT
    std::unique_ptr<ServerProcess> server;
    QRandomGenerator m_random{20261212};
    QList<int> m_acknowledgedRows; // marquee ids whose insert the server answered ok
    QList<int> m_triedRows; // every marquee id a writer sent: one whose answer did not come may be stored
    int m_nextRow = 10000;

    // One client's turn; false with a reason when a well-behaved board got a wrong answer.
    bool act(Misdeed misdeed, QString *why)
    {
        const quint16 port = server->port();
        switch (misdeed) {
        case Misdeed::LeaveInsideAnswer: {
            auto s = board(port);
            if (!qlkb::test::waitForLogin(*s, kRequestTimeoutMs))
                return true; // a refused or slow login is no fault of the server's here
            s->select(QStringLiteral("select * from orderform, qx"));
            QTest::qWait(1);
            return true; // destroyed: the connection closes with the answer under way
        }
        case Misdeed::LeaveInsideTransaction: {
            auto s = board(port);
            if (!qlkb::test::waitForLogin(*s, kRequestTimeoutMs))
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
            if (!qlkb::test::waitForLogin(*s, kRequestTimeoutMs))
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
            qlkb::test::waitForLogin(*s, m_random.bounded(4) == 0 ? 5000 : 50);
            return true;
        }
        case Misdeed::TransactionSql: {
            auto s = board(port);
            if (!qlkb::test::waitForLogin(*s, kRequestTimeoutMs))
                return true;
            const net::Reply begin = run(*s, s->execute(QStringLiteral("BEGIN")));
            if (begin.ok) {
                *why = QStringLiteral("BEGIN sent as SQL was run");
                return false;
            }
            run(*s, s->execute(QStringLiteral("update marquee set msg = 'stray' where id = 1")));
            return true; // leaves: nothing may stay open on the session
        }
        case Misdeed::LongQuery: {
            auto s = board(port);
            if (!qlkb::test::waitForLogin(*s, kRequestTimeoutMs))
                return true;
            s->select(kEndlessQuery);
            QTest::qWait(int(m_random.bounded(1, 30)));
            return true; // leaves while the query runs
        }
        case Misdeed::Writer: {
            auto s = board(port);
            if (!qlkb::test::waitForLogin(*s, kRequestTimeoutMs))
                return true;
            const int id = m_nextRow++;
            m_triedRows << id;
            const net::Reply insert = run(
                *s,
                s->execute(QStringLiteral("insert into marquee (id, msg) values (%1, 'row %1')").arg(id)));
            if (insert.ok)
                m_acknowledgedRows << id;
            return true; // a write may fail while the database is busy; only acknowledged ones count
        }
        case Misdeed::BehavedBoard: {
            auto s = board(port);
            if (!qlkb::test::waitForLogin(*s, kRequestTimeoutMs)) {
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

    // Requests of about 1 MiB each, pipelined behind a long query until the server stops taking them.
    void pileUpLargeRequests()
    {
        test::ScriptedClient raw;
        if (!raw.connectTo(server->port()))
            return;
        raw.logIn();
        raw.write(wire::encodeFrame(wire::Select{1, {}, kEndlessQuery, {}}));
        const QString padding(512 * 1024, u'x');
        for (quint32 id = 2; id < 100 && raw.socket().state() == QAbstractSocket::ConnectedState; ++id) {
            raw.write(wire::encodeFrame(
                wire::Select{id, {}, QStringLiteral("select '%1' as pad").arg(padding), {}}));
            raw.socket().waitForBytesWritten(1000);
        }
    }

    QList<int> storedRows(net::BoardSession &s)
    {
        const net::Reply r =
            run(s, s.select(QStringLiteral("select id from marquee where id >= 10000 order by id")));
        QList<int> ids;
        for (int i = 0; i < r.result.rows.size(); ++i)
            ids << int(r.result.value(i, QStringLiteral("id")).toInteger());
        return ids;
    }

    // Every acknowledged row is among `stored`, and every stored row was sent by a writer.
    bool writesKept(const QList<int> &stored) const
    {
        for (int id : m_acknowledgedRows)
            if (!stored.contains(id))
                return false;
        for (int id : stored)
            if (!m_triedRows.contains(id))
                return false;
        return true;
    }

    QString rowsText(const QList<int> &stored) const
    {
        auto text = [](const QList<int> &ids) {
            QStringList parts;
            for (int id : ids)
                parts << QString::number(id);
            return parts.join(u' ');
        };
        return QStringLiteral("stored: %1; acknowledged: %2").arg(text(stored), text(m_acknowledgedRows));
    }

private slots:
    void initTestCase()
    {
        server = std::make_unique<ServerProcess>(kSampleOrders);
        // A query nobody waits for is ended at once; one a client waits for ends at the time limit.
        server->setEnvironment(QStringLiteral("QLKB_SERVER_STATEMENT_TIME_LIMIT"), QStringLiteral("3"));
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
            if (turn % 100 == 50)
                pileUpLargeRequests();
            const auto misdeed = static_cast<Misdeed>(m_random.bounded(kMisdeeds));
            QString why;
            QVERIFY2(act(misdeed, &why), qPrintable(QStringLiteral("turn %1: %2").arg(turn).arg(why)));
        }

        // Every transaction left open was rolled back, and a new board is served at once.
        auto after = board(server->port());
        QVERIFY(qlkb::test::waitForLogin(*after, kRequestTimeoutMs));
        QDeadlineTimer deadline(kRequestTimeoutMs);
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

        // Every acknowledged write is on disk: it survives the server's sudden end. Nothing else is, but a
        // write whose answer the writer gave up waiting for.
        QVERIFY(!m_acknowledgedRows.isEmpty());
        const QList<int> stored = storedRows(*after);
        QVERIFY2(writesKept(stored), qPrintable(rowsText(stored)));
        after.reset();
        server->kill();
        QVERIFY2(server->start(), qPrintable(server->error()));
        auto restarted = board(server->port());
        QVERIFY(qlkb::test::waitForLogin(*restarted, kRequestTimeoutMs));
        QCOMPARE(storedRows(*restarted), stored);
        QCOMPARE(orderCount(*restarted), qint64(kSampleOrders));
    }
};

QTEST_GUILESS_MAIN(TestServerChaos)
#include "test_server_chaos.moc"
