// No statement or transaction of one client holds the other boards up: a real QLKBServer process with
// small limits, its statements and transactions timed by the server itself.
#include "server_process.h"
#include "test_support/session_waits.h"

#include "net/board_session.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

using namespace qlkb;

namespace {

// Counts for hours when nothing ends it: only the statement time limit or an interrupt does.
const QString endlessQuery = QStringLiteral(
    "with recursive n(i) as (select 1 union all select i + 1 from n) select count(*) as cnt from n");

// Well above the limits the servers here run with, well below their defaults.
constexpr int kGenerousMs = 20000;

std::unique_ptr<ServerProcess> startServer(int sessions, int statementLimitS, int idleTransactionLimitS)
{
    auto server = std::make_unique<ServerProcess>(5);
    server->setEnvironment(QStringLiteral("QLKB_SERVER_SESSIONS"), QString::number(sessions));
    server->setEnvironment(QStringLiteral("QLKB_SERVER_STATEMENT_TIME_LIMIT"),
                           QString::number(statementLimitS));
    server->setEnvironment(QStringLiteral("QLKB_SERVER_IDLE_TRANSACTION_LIMIT"),
                           QString::number(idleTransactionLimitS));
    return server->start() ? std::move(server) : nullptr;
}

std::unique_ptr<net::BoardSession> loggedInBoard(quint16 port, int requestTimeoutMs = 60000)
{
    auto board = connectBoard(port, {}, requestTimeoutMs);
    return qlkb::test::waitForLogin(*board, kGenerousMs) ? std::move(board) : nullptr;
}

qint64 orderCount(net::BoardSession &board)
{
    const net::Reply r = qlkb::test::waitForReply(
        board, board.select(QStringLiteral("select count(*) as cnt from orderform")), kGenerousMs);
    return r.ok ? r.result.value(0, QStringLiteral("cnt")).toInteger() : -1;
}

QString marqueeText(net::BoardSession &board)
{
    const net::Reply r = qlkb::test::waitForReply(
        board, board.select(QStringLiteral("select msg from marquee where id = 1")), kGenerousMs);
    return r.ok ? r.result.value(0, QStringLiteral("msg")).toString() : QStringLiteral("<%1>").arg(r.error);
}

net::Reply setMarquee(net::BoardSession &board, const QString &text)
{
    return qlkb::test::waitForReply(
        board, board.execute(QStringLiteral("update marquee set msg = '%1' where id = 1").arg(text)),
        kGenerousMs);
}

} // namespace

class TestServerTimeLimits : public QObject
{
    Q_OBJECT

private slots:
    void badLimitValueEndsTheServiceWithItsReason_data()
    {
        QTest::addColumn<QString>("variable");
        QTest::addColumn<QString>("value");
        QTest::newRow("negative statement limit") << "QLKB_SERVER_STATEMENT_TIME_LIMIT"
                                                  << "-1";
        QTest::newRow("idle limit over a week") << "QLKB_SERVER_IDLE_TRANSACTION_LIMIT"
                                                << "604801";
        QTest::newRow("sessions as text") << "QLKB_SERVER_SESSIONS"
                                          << "three";
    }

    void badLimitValueEndsTheServiceWithItsReason()
    {
        QFETCH(QString, variable);
        QFETCH(QString, value);
        QTemporaryDir dir;
        QProcess service;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QLKB_SERVER_PORT"), QString::number(freeLoopbackPort()));
        env.insert(variable, value);
        service.setProcessEnvironment(env);
        service.setWorkingDirectory(dir.path());
        endWithThisProcess(service);
        service.start(qEnvironmentVariable("QLKB_BIN_DIR") + QStringLiteral("/QLKBServer"),
                      {QStringLiteral("-service")});
        QVERIFY(service.waitForFinished(kGenerousMs));
        QCOMPARE(service.exitCode(), 1);
        const QString stderrText = QString::fromUtf8(service.readAllStandardError());
        QVERIFY2(stderrText.contains(variable) && stderrText.contains(value), qPrintable(stderrText));
    }

    void longStatementEndsAtTheTimeLimitWhileOtherBoardsAreServed()
    {
        const auto server = startServer(3, 2, 0);
        QVERIFY(server);
        const auto slow = loggedInBoard(server->port());
        const auto other = loggedInBoard(server->port());
        QVERIFY(slow && other);

        QElapsedTimer clock; // monotonic, as the server's statement deadlines
        clock.start();
        const quint32 endless = slow->select(endlessQuery);
        for (int i = 0; i < 3; ++i)
            QCOMPARE(orderCount(*other), 5);
        QVERIFY(setMarquee(*other, QStringLiteral("served")).ok);

        const net::Reply r = qlkb::test::waitForReply(*slow, endless, 60000);
        QVERIFY(!r.ok);
        QVERIFY2(r.error.contains(QStringLiteral("statement time limit of 2 s exceeded")),
                 qPrintable(r.error));
        // The limit ended it, not anything earlier: its deadline was set after the clock started.
        QVERIFY2(clock.elapsed() >= 2000,
                 qPrintable(QStringLiteral("ended after %1 ms").arg(clock.elapsed())));
        // Only the statement ended: its connection and session go on.
        QCOMPARE(orderCount(*slow), 5);
        QCOMPARE(marqueeText(*slow), QStringLiteral("served"));
    }

    // The engine rolls back the whole transaction of a write it interrupts: nothing of it is stored, and
    // nothing the client sends for it afterwards takes effect on its own.
    void transactionOfAWriteEndedByTheTimeLimitStoresNothing()
    {
        const auto server = startServer(3, 2, 0);
        QVERIFY(server);
        const auto writer = loggedInBoard(server->port());
        const auto other = loggedInBoard(server->port());
        QVERIFY(writer && other);
        QVERIFY(setMarquee(*other, QStringLiteral("before")).ok);

        QVERIFY(qlkb::test::waitForReply(*writer, writer->beginTransaction(), kGenerousMs).ok);
        QVERIFY(setMarquee(*writer, QStringLiteral("in transaction")).ok);
        const net::Reply endless = qlkb::test::waitForReply(
            *writer,
            writer->execute(QStringLiteral("update marquee set msg = (%1) where id = 1").arg(endlessQuery)),
            60000);
        QVERIFY(!endless.ok);
        QVERIFY2(endless.error.contains(QStringLiteral("statement time limit of 2 s exceeded")),
                 qPrintable(endless.error));

        QVERIFY(!setMarquee(*writer, QStringLiteral("after the limit")).ok);
        QVERIFY(!qlkb::test::waitForReply(*writer, writer->endTransaction(true), kGenerousMs).ok);
        QCOMPARE(marqueeText(*other), QStringLiteral("before"));
        QVERIFY(setMarquee(*other, QStringLiteral("after")).ok);
        QCOMPARE(marqueeText(*writer), QStringLiteral("after"));
    }

    // With one session, the departed client's statement is the only thing between the others and the
    // database; the time limit is far away, so only the interrupt can free the session in time.
    void departedClientsStatementEndsAtOnce()
    {
        const auto server = startServer(1, 600, 0);
        QVERIFY(server);
        const auto waiting = loggedInBoard(server->port());
        QVERIFY(waiting);
        for (int round = 0; round < 3; ++round) {
            const auto leaving = loggedInBoard(server->port());
            QVERIFY(leaving);
            leaving->select(endlessQuery);
            // Mostly long enough for the session to take the query, so that the interrupt ends it; a
            // query still queued when its client leaves is dropped, which frees the session as well.
            QTest::qWait(300);
            const quint32 id = waiting->select(QStringLiteral("select count(*) as cnt from orderform"));
            leaving->disconnectFromServer();
            // Far sooner than the statement time limit of ten minutes.
            const net::Reply r = qlkb::test::waitForReply(*waiting, id, kGenerousMs);
            QVERIFY2(r.ok, qPrintable(QStringLiteral("round %1: %2").arg(round).arg(r.error)));
            QCOMPARE(r.result.value(0, QStringLiteral("cnt")).toInteger(), 5);
            // The session's next statements, the waiting client's, are not interrupted in its place.
            for (int i = 0; i < 20; ++i)
                QCOMPARE(orderCount(*waiting), 5);
        }
    }

    void idleTransactionIsRolledBackAndItsClientDisconnected_data()
    {
        QTest::addColumn<int>("sessions");
        QTest::newRow("pooled sessions") << 3;
        QTest::newRow("one session per client") << 0;
    }

    void idleTransactionIsRolledBackAndItsClientDisconnected()
    {
        QFETCH(int, sessions);
        const auto server = startServer(sessions, 30, 2);
        QVERIFY(server);
        const auto idle = loggedInBoard(server->port());
        const auto busy = loggedInBoard(server->port());
        const auto other = loggedInBoard(server->port());
        QVERIFY(idle && busy && other);
        QVERIFY(setMarquee(*other, QStringLiteral("before")).ok);

        QSignalSpy idleError(idle.get(), &net::BoardSession::serverError);
        QSignalSpy idleGone(idle.get(), &net::BoardSession::disconnected);
        QVERIFY(qlkb::test::waitForReply(*idle, idle->beginTransaction(), kGenerousMs).ok);
        QVERIFY(setMarquee(*idle, QStringLiteral("idle write")).ok);

        QVERIFY(idleGone.wait(kGenerousMs));
        QCOMPARE(idleError.size(), 1);
        const QString text = idleError.first().first().toString();
        QVERIFY2(text.contains(QStringLiteral("Transaction rolled back: idle for more than 2 s")),
                 qPrintable(text));
        QVERIFY(server->log().contains(
            QStringLiteral("Transaction rolled back (idle for more than 2 s); connection closed")));

        // Its write is gone; the others write again.
        QCOMPARE(marqueeText(*other), QStringLiteral("before"));
        const net::Reply write = setMarquee(*other, QStringLiteral("after"));
        QVERIFY2(write.ok, qPrintable(write.error));
        QCOMPARE(write.rowsAffected, 1);
        QCOMPARE(marqueeText(*busy), QStringLiteral("after"));

        // A transaction whose client keeps sending requests is not idle, however long it lasts: requests
        // a tenth of a second apart for more than twice the limit.
        QVERIFY(qlkb::test::waitForReply(*busy, busy->beginTransaction(), kGenerousMs).ok);
        QElapsedTimer lasted;
        lasted.start();
        qint64 longestGapMs = 0; // from one request to the next, as this process saw it
        int writes = 0;
        for (QElapsedTimer sinceSent; lasted.elapsed() < 5000; ++writes) {
            if (sinceSent.isValid())
                longestGapMs = std::max(longestGapMs, sinceSent.elapsed());
            sinceSent.start();
            const net::Reply busyWrite = setMarquee(*busy, QStringLiteral("busy %1").arg(writes));
            if (!busyWrite.ok && longestGapMs >= 1000)
                QSKIP(
                    qPrintable(QStringLiteral("this machine held the test up for %1 ms between two requests, "
                                              "too near the idle limit of 2 s to judge")
                                   .arg(longestGapMs)));
            QVERIFY2(busyWrite.ok, qPrintable(QStringLiteral("write %1 after %2 ms: %3")
                                                  .arg(writes)
                                                  .arg(lasted.elapsed())
                                                  .arg(busyWrite.error)));
            QTest::qWait(100);
        }
        QVERIFY(qlkb::test::waitForReply(*busy, busy->endTransaction(true), kGenerousMs).ok);
        QCOMPARE(marqueeText(*other), QStringLiteral("busy %1").arg(writes - 1));
        QVERIFY(busy->isLoggedIn());
    }
};

QTEST_GUILESS_MAIN(TestServerTimeLimits)
#include "test_server_time_limits.moc"
