// The session pool's ownership of its session threads: a session still busy when the pool closes is
// reported, keeps delivering to the listener, and is joined before the pool goes.
#include "session_pool.h"
#include "test_support/waits.h"

#include "database_core/board_database.h"

#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <atomic>
#include <thread>

using namespace qlkb;
using namespace qlkb::server;

namespace {

using test::kWaitMs;

struct RecordingListener : SessionListener
{
    int frames = 0;
    std::atomic<quint64> frameSession = 0; // the session that sent the last frame
    int jobsDone = 0;
    std::vector<quint64> clientsDone; // in the order their requests ended
    void sessionFrame(quint64 session, const QByteArray &) override
    {
        frameSession = session;
        ++frames;
    }
    void sessionLog(quint64, const QString &) override {}
    void sessionJobDone(quint64, quint64 client, const RequestOutcome &, const QByteArray &) override
    {
        ++jobsDone;
        clientsDone.push_back(client);
    }
    void sessionMarqueeStored(quint64, const QString &, const QString &) override {}
};

} // namespace

class TestSessionPool : public QObject
{
    Q_OBJECT
    QTemporaryDir dir;
    QString connection;

    // A request of about 24 MB of answers whose client reads nothing: its session pauses after the
    // first bundle and stays busy until the flow is cancelled.
    static Job stuckRequest(const std::shared_ptr<ClientFlow> &flow)
    {
        flow->setPauseAbove(1);
        const QString sql =
            QStringLiteral("with recursive n(i) as (select 1 union all select i + 1 from n where i < 240) "
                           "select i, randomblob(100000) as b from n");
        return Job{1, wire::Select{7, {}, sql, {}}, {}, flow};
    }

private slots:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        const QString path = dir.filePath(QStringLiteral("QLBillboard.db"));
        boarddb::createBoardDatabase(path.toStdString());
        connection = QStringLiteral("Provider=SQLite;Data Source='%1'").arg(path);
    }

    void busySessionIsReportedAndStillDeliversWhenItEnds()
    {
        RecordingListener listener;
        SessionPool pool(&listener);
        pool.open(connection, 1);
        auto flow = std::make_shared<ClientFlow>();
        const auto release = qScopeGuard([flow] { flow->cancel(); }); // a failed check must not hang the pool
        pool.pushShared(stuckRequest(flow));
        // The first bundle; the session waits for room now.
        QTRY_COMPARE_WITH_TIMEOUT(listener.frames, 1, kWaitMs);

        // The idle main session may still be ending on a loaded machine: it may be reported too.
        const std::vector<quint64> busy = pool.close(QDeadlineTimer(50));
        QVERIFY(std::find(busy.begin(), busy.end(), listener.frameSession.load()) != busy.end());
        QVERIFY(busy.size() <= 2);
        QVERIFY(!pool.isOpen());
        flow->cancel();
        QTRY_COMPARE_WITH_TIMEOUT(listener.jobsDone, 1, kWaitMs);
    }

    // Interrupts for one client, however many, end only that client's statement, never the statement
    // another session runs for another client; a client running nothing is not interrupted at all.
    void interruptEndsOnlyTheStatementOfItsClient()
    {
        RecordingListener listener;
        SessionPool pool(&listener);
        pool.open(connection, 2);
        const QString endless = QStringLiteral(
            "with recursive n(i) as (select 1 union all select i + 1 from n) select count(*) from n");
        pool.pushShared(Job{1, wire::Select{7, {}, endless, {}}, {}, std::make_shared<ClientFlow>()});
        pool.pushShared(Job{2, wire::Select{8, {}, endless, {}}, {}, std::make_shared<ClientFlow>()});

        pool.interruptClient(3);
        // Repeated until its session has taken the request and ended it.
        QTRY_VERIFY_WITH_TIMEOUT((pool.interruptClient(3), pool.interruptClient(1), listener.jobsDone == 1),
                                 kWaitMs);
        QCOMPARE(listener.clientsDone, std::vector<quint64>{1});

        // Client 2's statement runs on: a request pushed now, which the freed session takes, ends first.
        pool.interruptClient(3);
        pool.pushShared(
            Job{4, wire::Select{9, {}, QStringLiteral("select 1"), {}}, {}, std::make_shared<ClientFlow>()});
        QTRY_COMPARE_WITH_TIMEOUT(listener.jobsDone, 2, kWaitMs);
        QCOMPARE(listener.clientsDone, (std::vector<quint64>{1, 4}));

        QTRY_VERIFY_WITH_TIMEOUT((pool.interruptClient(2), listener.jobsDone == 3), kWaitMs);
        QCOMPARE(listener.clientsDone, (std::vector<quint64>{1, 4, 2}));
        QVERIFY(pool.close(QDeadlineTimer(kWaitMs)).empty());
    }

    void destroyingThePoolWaitsForABusySession()
    {
        RecordingListener listener;
        auto flow = std::make_shared<ClientFlow>();
        std::atomic<bool> cancelled{false};
        std::thread canceller;
        {
            SessionPool pool(&listener);
            // Leaving this scope, also when a check below fails, starts the cancel that lets the stuck
            // session end while the pool's destructor waits for it.
            const auto cancelLater = qScopeGuard([&] {
                canceller = std::thread([flow, &cancelled] {
                    std::this_thread::sleep_for(std::chrono::milliseconds(200));
                    cancelled = true;
                    flow->cancel();
                });
            });
            pool.open(connection, 1);
            pool.pushShared(stuckRequest(flow));
            QTRY_COMPARE_WITH_TIMEOUT(listener.frames, 1, kWaitMs);
            // The stuck session is reported busy; the idle main session may still be ending on a loaded
            // machine, so it may be reported too.
            const std::vector<quint64> busy = pool.close(QDeadlineTimer(10));
            QVERIFY(std::find(busy.begin(), busy.end(), listener.frameSession.load()) != busy.end());
            QVERIFY(busy.size() <= 2);
        }
        // The session can only end after the cancel: the destructor waited for its thread.
        QVERIFY(cancelled);
        canceller.join();
    }
};

QTEST_GUILESS_MAIN(TestSessionPool)
#include "test_session_pool.moc"
