// The order paging and the six screens against a real QLKBServer process on loopback serving a sample
// board database made by make-board-db.
#include "server_process.h"
#include "sqlite_test_source.h"
#include "test_support/session_waits.h"

#include "board_screens/paging.h"
#include "board_screens/screen_controller.h"
#include "board_screens/session_data_source.h"

#include "net/board_session.h"

#include <QSignalSpy>
#include <QTest>

using namespace qlkb::board::screens;
using qlkb::board::screens::testing::SqliteTestSource;

// One server process and one logged-in session are shared by all the test functions. QtTest runs
// the private slots in the order they are declared, so serverAwayIsRetriedQuietly, which destroys
// the server, has to stay last.
class ScreensServerTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<ServerProcess> m_server;
    std::unique_ptr<qlkb::net::BoardSession> m_session;

    // Waits for the step in flight (answers come on the event loop).
    static void settle(ScreenController &controller)
    {
        // Waits only while a step is in flight. With nothing pending, no stepFinished would come
        // and the wait would fail after 20 s.
        if (controller.busy()) {
            QSignalSpy finished(&controller, &ScreenController::stepFinished);
            QVERIFY(finished.wait(20000));
        }
    }

private slots:
    void initTestCase()
    {
        // The 300 matches the order count that everyOrderOnExactlyOnePage expects to read from the
        // database file.
        m_server = std::make_unique<ServerProcess>(300);
        QVERIFY2(m_server->start(), qPrintable(m_server->error()));
        m_session = std::make_unique<qlkb::net::BoardSession>();
        // Each request gets 10 s, half of settle's 20 s wait.
        m_session->setRequestTimeout(10000);
        m_session->connectToServer(QStringLiteral("127.0.0.1"), m_server->port());
        // Every test function uses the session, so the login has to finish first.
        QVERIFY(qlkb::test::waitForLogin(*m_session, 10000));
    }

    void cleanupTestCase()
    {
        m_session.reset();
        m_server.reset();
    }

    // Every order on exactly one page, the pages in sort order, ties on the sort key ordered by id.
    void everyOrderOnExactlyOnePage_data()
    {
        QTest::addColumn<int>("sortField");
        QTest::addColumn<bool>("ascending");
        QTest::newRow("下单日期") << 0 << true;
        QTest::newRow("交货日期 desc") << 1 << false;
        QTest::newRow("剩余天数") << 2 << true;
        QTest::newRow("完成率 desc (many ties)") << 5 << false;
        QTest::newRow("订单编号") << 6 << true;
        QTest::newRow("文本字段1 (nulls)") << 8 << true;
    }
    void everyOrderOnExactlyOnePage()
    {
        QFETCH(int, sortField);
        QFETCH(bool, ascending);
        // The same clause sorts both the reference query and the controller's pages. The extra
        // ",id" in the reference breaks ties the same way.
        const QString sort = sortClause(sortField, ascending);

        // Reads the server's database file directly, without going through the server.
        SqliteTestSource file(m_server->databasePath());
        const SelectOutcome expected =
            file.run(QStringLiteral("select id from abc order by %1,id").arg(sort));
        QVERIFY2(expected.ok, qPrintable(expected.error));
        QList<qlonglong> expectedIds;
        for (const QList<QVariant> &row : expected.table.rows)
            expectedIds.append(row[0].toLongLong());
        QCOMPARE(expectedIds.size(), 300);

        SessionDataSource source(*m_session);
        ScreenController controller(source);
        QSignalSpy failed(&controller, &ScreenController::queryFailed);
        QList<qlonglong> ids;
        connect(&controller, &ScreenController::orderPageLoaded, this, [&](const ResultTable &page) {
            for (qsizetype r = 0; r < page.rows.size(); ++r)
                ids.append(page.value(r, QStringLiteral("id")).toLongLong());
        });
        RotationSettings settings;
        settings.mask = ScreenMask(u"100000");
        // 300 rows at 7 per page leave 6 rows on the last page, so a short final page is checked
        // too.
        settings.rowsPerPage = 7;
        settings.sortClause = sort;
        // An hour's refresh is far longer than the test runs.
        settings.refreshSeconds = 3600;
        controller.restart(settings);
        settle(controller);
        QCOMPARE(controller.rotation().pageCount(), countPages(300, 7));
        // Each step loads one more page until the last is current, so every page from 1 to
        // pageCount is collected once.
        while (controller.rotation().currentPage() < controller.rotation().pageCount()) {
            controller.step();
            settle(controller);
        }
        // On failure, shows the message (argument 1) of the first queryFailed.
        QVERIFY2(failed.isEmpty(), failed.isEmpty() ? "" : qPrintable(failed.first().at(1).toString()));
        // Exact list equality proves that no order is missing, duplicated or out of order.
        QCOMPARE(ids, expectedIds);
    }

    void allSixScreensFromTheServer()
    {
        SessionDataSource source(*m_session);
        ScreenController controller(source);
        QSignalSpy failed(&controller, &ScreenController::queryFailed);
        QSignalSpy shown(&controller, &ScreenController::screenShown);
        QSignalSpy charts(&controller, &ScreenController::chartLoaded);
        QSignalSpy totals(&controller, &ScreenController::totalsLoaded);
        RotationSettings settings;
        // With 300 orders this makes three grid pages.
        settings.rowsPerPage = 100;
        settings.refreshSeconds = 3600;
        controller.restart(settings);
        settle(controller);
        for (int i = 0; i < 8; ++i) { // pages 2 and 3, the last page again, totals, four charts
            controller.step();
            settle(controller);
        }
        QVERIFY2(failed.isEmpty(), failed.isEmpty() ? "" : qPrintable(failed.first().at(1).toString()));
        QList<int> screens;
        for (const QList<QVariant> &s : shown)
            screens.append(s.at(0).toInt());
        // Three grid pages are visited, yet screen 1 appears only once, followed by each of
        // screens 2 to 6 in order.
        QCOMPARE(screens, (QList<int>{1, 2, 3, 4, 5, 6}));
        const Totals t = totals.at(0).at(0).value<Totals>();
        QVERIFY(t.ordered.toLongLong() > 0);
        // The rate is a percentage from 0 to 100.
        QVERIFY(t.rate >= 0 && t.rate <= 100);
        // One chartLoaded per chart screen 3 to 6, each with at least one row (argument 1).
        QCOMPARE(charts.size(), 4);
        for (const QList<QVariant> &c : charts)
            QVERIFY(!c.at(1).value<ResultTable>().rows.isEmpty());
    }

    // A source that goes leaves the callers of its waiting selects alone (they go with it on the board),
    // and its session serves the next source.
    void aSourceThatGoesAnswersNoMore()
    {
        bool answered = false;
        {
            // The source is destroyed at the end of this scope while its select still waits,
            // because answers come only on the event loop.
            SessionDataSource source(*m_session);
            source.select(QStringLiteral("select count(*) as n from abc"),
                          [&answered](const SelectOutcome &) { answered = true; });
        }
        SessionDataSource next(*m_session);
        bool ok = false;
        bool done = false;
        next.select(QStringLiteral("select count(*) as n from abc"), [&](const SelectOutcome &outcome) {
            ok = outcome.ok;
            done = true;
        });
        // Spins the event loop until the second select is answered, for up to 10 s.
        QTRY_VERIFY_WITH_TIMEOUT(done, 10000);
        QVERIFY(ok);
        // The destroyed source's callback must never run, even after later answers arrive.
        QVERIFY(!answered);
    }

    // Last: the server goes away. Steps fail quietly and the rotation keeps its place.
    void serverAwayIsRetriedQuietly()
    {
        SessionDataSource source(*m_session);
        ScreenController controller(source);
        QSignalSpy failed(&controller, &ScreenController::queryFailed);
        RotationSettings settings;
        settings.rowsPerPage = 50;
        settings.refreshSeconds = 3600;
        controller.restart(settings);
        settle(controller);
        // Page 1 is loaded while the server is still up.
        QCOMPARE(controller.rotation().currentPage(), 1);
        // Ends the server process, so the session loses its connection.
        m_server.reset();
        for (int i = 0; i < 3; ++i) {
            controller.step();
            settle(controller);
        }
        // Exactly one queryFailed for each of the three steps.
        QCOMPARE(failed.size(), 3);
        // Failed steps leave the rotation on screen 1, page 1, and the controller keeps running.
        QCOMPARE(controller.rotation().currentScreen(), 1);
        QCOMPARE(controller.rotation().currentPage(), 1);
        QVERIFY(controller.isRunning());
    }
};

// Runs with a QCoreApplication event loop, which the network answers and signal waits need.
QTEST_GUILESS_MAIN(ScreensServerTest)
#include "test_screens_server.moc"
