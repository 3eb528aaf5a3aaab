/*
 * Drives ScreenController against a temporary SQLite database filled with generated orders. It
 * checks the rotation through order pages, totals and chart screens, and the page labels. It also
 * checks that failed queries are retried, that a tick during a query is skipped, that an
 * unanswered step is given up, that settings are clamped, and how a refresh behaves after rows are
 * deleted. Each test calls restart with a long refresh interval and then advances by calling step
 * itself. After each call, settle waits for the asynchronous answer before the signals recorded by
 * QSignalSpy are checked.
 */
#include "sqlite_test_source.h"

#include "board_screens/paging.h"
#include "board_screens/screen_controller.h"
#include "test_support/waits.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace qlkb::board::screens;
using qlkb::board::screens::testing::SqliteTestSource;

class ScreenControllerTest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // Numbers the database files, so each test gets its own file inside the shared temporary
    // directory.
    int m_files = 0;

    // Makes a new database file holding the given number of orders. The controller is only handed
    // a reference, so each test declares db before the controller, and db is destroyed after it.
    std::unique_ptr<SqliteTestSource> database(int orders)
    {
        auto db =
            std::make_unique<SqliteTestSource>(m_dir.filePath(QStringLiteral("board%1.db").arg(++m_files)));
        qlkb::board::screens::testing::makeOrders(*db, orders);
        return db;
    }

    // Waits for the step in flight (answers come on the event loop).
    static void settle(ScreenController &controller)
    {
        // Waits only while a step is in flight; otherwise no stepFinished would come and the wait
        // would fail.
        if (controller.busy()) {
            QSignalSpy finished(&controller, &ScreenController::stepFinished);
            QVERIFY(finished.wait(qlkb::test::kWaitMs));
        }
    }

    // Each character of show turns on ('1') or off the screen at that position.
    static RotationSettings settings(const char16_t *show, int rows, const QString &sort)
    {
        RotationSettings s;
        s.mask = ScreenMask(show);
        s.rowsPerPage = rows;
        s.sortClause = sort;
        s.refreshSeconds = 3600; // steps are driven by the test
        return s;
    }

private slots:
    void translatesTopForTheTestDatabase()
    {
        // SQLite has no top, so translateTop rewrites both top clauses of the page statement as
        // limit clauses and keeps the id not in subquery.
        QCOMPARE(SqliteTestSource::translateTop(pageStatement(3, 8, QStringLiteral("下单日期 desc"))),
                 QStringLiteral(
                     "select * from abc where (id not in (select id from abc order by 下单日期 desc,id limit "
                     "16)) order by 下单日期 desc,id limit 8"));
    }

    // Every order appears on exactly one page, pages in sort order, ties on the sort key broken by id.
    void pagesCoverEveryOrderOnce_data()
    {
        QTest::addColumn<int>("sortField");
        QTest::addColumn<bool>("ascending");
        QTest::addColumn<int>("rows");
        QTest::newRow("order date ascending") << 0 << true << 8;
        QTest::newRow("order date descending") << 0 << false << 8;
        QTest::newRow("remaining days, 7 rows") << 2 << true << 7;
        QTest::newRow("completion descending, 1 row") << 5 << false << 1;
    }
    void pagesCoverEveryOrderOnce()
    {
        QFETCH(int, sortField);
        QFETCH(bool, ascending);
        QFETCH(int, rows);
        constexpr int kOrders = 300;
        auto db = database(kOrders);
        ScreenController controller(*db);
        QList<qlonglong> ids;
        QList<QVariant> keys;
        // sortFields() gives the column behind each sortClause index, so each row's sort key can
        // be read back from the page.
        const QString sortColumn = sortFields()[sortField];
        connect(&controller, &ScreenController::orderPageLoaded, this, [&](const ResultTable &page) {
            QVERIFY(page.rows.size() <= rows);
            for (qsizetype r = 0; r < page.rows.size(); ++r) {
                ids.append(page.value(r, QStringLiteral("id")).toLongLong());
                keys.append(page.value(r, sortColumn));
            }
        });
        QSignalSpy info(&controller, &ScreenController::pageInfoChanged);
        controller.restart(settings(u"100000", rows, sortClause(sortField, ascending)));
        settle(controller);
        const int pages = countPages(kOrders, rows);
        QCOMPARE(controller.rotation().pageCount(), pages);
        // restart loads page 1 and each later step loads the next page, so pages - 1 steps reach
        // the last page.
        for (int i = 1; i < pages; ++i) {
            controller.step();
            settle(controller);
        }
        QCOMPARE(ids.size(), kOrders);
        // The set check catches an order shown on two pages, which the plain count alone would
        // miss if another order were missing.
        QCOMPARE(QSet<qlonglong>(ids.cbegin(), ids.cend()).size(), kOrders);
        for (qsizetype i = 1; i < ids.size(); ++i) {
            const QVariant &a = keys[i - 1], &b = keys[i];
            // QVariant::compare gives a partial ordering. Anything neither Less nor Greater,
            // unordered included, counts as a tie here and must then have rising ids.
            const int order = QVariant::compare(a, b) == QPartialOrdering::Less      ? -1
                              : QVariant::compare(a, b) == QPartialOrdering::Greater ? 1
                                                                                     : 0;
            QVERIFY2(ascending ? order <= 0 : order >= 0,
                     qPrintable(QStringLiteral("sort broken at %1").arg(i)));
            if (order == 0)
                QVERIFY2(ids[i - 1] < ids[i], "ties are ordered by id");
        }
        QCOMPARE(info.last().at(0).toString(), pageInfoText(pages, pages));
        // One step more: the last page stays, the label keeps its text.
        controller.step();
        settle(controller);
        QCOMPARE(ids.size(), kOrders);
        QCOMPARE(info.last().at(0).toString(), pageInfoText(pages, pages));
    }

    void rotatesThroughTheEnabledScreens()
    {
        auto db = database(17);
        ScreenController controller(*db);
        QSignalSpy shown(&controller, &ScreenController::screenShown);
        QSignalSpy info(&controller, &ScreenController::pageInfoChanged);
        QSignalSpy charts(&controller, &ScreenController::chartLoaded);
        QSignalSpy totals(&controller, &ScreenController::totalsLoaded);
        controller.restart(settings(u"111111", 8, sortClause(0, true)));
        settle(controller);
        // 17 orders at 8 rows make 3 pages, and restart shows page 1 of them.
        QCOMPARE(info.last().at(0).toString(), QStringLiteral("1/3"));
        QList<int> screens;
        // The nine steps are pages 2 and 3, one step that only wraps, screens 2 to 6, and page 1
        // again, so the label ends at 1/3.
        for (int i = 0; i < 9; ++i) {
            controller.step();
            settle(controller);
        }
        for (const QList<QVariant> &s : shown)
            screens.append(s.at(0).toInt());
        QCOMPARE(screens, (QList<int>{1, 2, 3, 4, 5, 6, 1}));
        QCOMPARE(totals.size(), 1);
        const Totals t = totals.at(0).at(0).value<Totals>();
        QVERIFY(t.rate > 0 && t.rate < 100);
        QVERIFY(!t.ordered.isEmpty());
        QCOMPARE(charts.size(), 4);
        // The fourth chart comes from screen 6, the only one drawn as lines.
        const ChartSpec byMonth = charts.at(3).at(0).value<ChartSpec>();
        QCOMPARE(byMonth.kind, SeriesKind::Lines);
        QVERIFY(!charts.at(3).at(1).value<ResultTable>().rows.isEmpty());
        QCOMPARE(info.last().at(0).toString(), QStringLiteral("1/3"));
    }

    void serverAwayRetriesQuietly()
    {
        auto db = database(20);
        ScreenController controller(*db);
        QSignalSpy failed(&controller, &ScreenController::queryFailed);
        QSignalSpy info(&controller, &ScreenController::pageInfoChanged);
        controller.restart(settings(u"111111", 8, sortClause(0, true)));
        settle(controller);
        db->setFailing(true);
        for (int i = 0; i < 3; ++i) {
            controller.step();
            settle(controller);
        }
        // Each failed step emits queryFailed once and leaves the rotation where it was, so the
        // page that failed is asked for again.
        QCOMPARE(failed.size(), 3);
        QCOMPARE(controller.rotation().currentScreen(), 1);
        QCOMPARE(controller.rotation().currentPage(), 1);
        QCOMPARE(info.last().at(0).toString(), QStringLiteral("1/3"));
        QVERIFY(controller.isRunning());
        db->setFailing(false);
        controller.step();
        settle(controller);
        QCOMPARE(info.last().at(0).toString(), QStringLiteral("2/3")); // page 2 not skipped
    }

    // Fresh data is on view after each step that loaded rows, whatever the screen; not after a failed
    // step, and not when the orders are refreshed behind a chart (the chart on view is as old as before).
    void freshDataShownOnlyWhenLoadedRowsAreOnView()
    {
        auto db = database(20);
        ScreenController controller(*db);
        QSignalSpy fresh(&controller, &ScreenController::freshDataShown);
        const auto stepAndCount = [&] {
            controller.step();
            settle(controller);
            return fresh.size();
        };
        // Mask 101000 runs only the orders and screen 3, and 20 rows per page hold all 20 orders
        // on one page.
        controller.restart(settings(u"101000", 20, sortClause(0, true)));
        settle(controller);
        QCOMPARE(fresh.size(), 1);   // page 1
        QCOMPARE(stepAndCount(), 1); // past the last page: nothing new
        QCOMPARE(stepAndCount(), 2); // the chart by production line
        db->setFailing(true);
        QCOMPARE(stepAndCount(), 2);
        db->setFailing(false);
        QCOMPARE(stepAndCount(), 3); // page 1 again
        QCOMPARE(stepAndCount(), 3);
        QCOMPARE(stepAndCount(), 4); // the chart
        // After the chart step the rotation already points at the order screen, though the chart
        // is still the screen on view.
        QCOMPARE(controller.rotation().currentScreen(), 1);
        controller.refreshOrders();
        settle(controller);
        QCOMPARE(fresh.size(), 4);
    }

    void failedStartStillRunsAndShowsPageOneLater()
    {
        auto db = database(20);
        db->setFailing(true);
        ScreenController controller(*db);
        QSignalSpy info(&controller, &ScreenController::pageInfoChanged);
        controller.restart(settings(u"111111", 8, sortClause(0, true)));
        settle(controller);
        QVERIFY(controller.isRunning());
        // The failed start emits no page label, and the next working step loads page 1 rather than
        // page 2.
        QCOMPARE(info.size(), 0);
        db->setFailing(false);
        controller.step();
        settle(controller);
        QCOMPARE(info.last().at(0).toString(), QStringLiteral("1/3"));
    }

    void tickWhileWaitingIsSkipped()
    {
        auto db = database(20);
        ScreenController controller(*db);
        controller.restart(settings(u"111111", 8, sortClause(0, true)));
        // restart sends its first select and returns before the answer arrives, so the controller
        // is busy here.
        QVERIFY(controller.busy());
        const int sent = db->selects();
        controller.step();
        // selects() counts the queries the source received; the unchanged count shows that the
        // step sent nothing.
        QCOMPARE(db->selects(), sent);
        settle(controller);
    }

    // A source that never answers must not stop the rotation for good.
    void unansweredStepIsGivenUp()
    {
        // Stores each callback without ever calling it, so every step stays in flight until the
        // controller gives up on it.
        struct SilentSource : BoardDataSource
        {
            QList<Done> kept;
            void select(const QString &, Done done) override { kept.append(std::move(done)); }
        } silent;
        ScreenController controller(silent);
        qint64 now = 1000;
        // A clock moved by hand replaces real time, so the test can land just under the step limit
        // of 50 and then exactly on it.
        controller.setClock([&now] { return now; });
        controller.setStepTimeLimit(50);
        QSignalSpy failed(&controller, &ScreenController::queryFailed);
        controller.restart(settings(u"111111", 8, sortClause(0, true)));
        now += 49;
        controller.step(); // within the limit: skipped
        QCOMPARE(silent.kept.size(), 1);
        QCOMPARE(failed.size(), 0);
        now += 1;
        controller.step(); // at the limit: the old step is dropped, a new one starts
        QCOMPARE(silent.kept.size(), 2);
        QCOMPARE(failed.size(), 1);
        // A late answer to the dropped step changes nothing.
        silent.kept.first()(SelectOutcome::failure(QStringLiteral("late")));
        QCOMPARE(failed.size(), 1);
        // Still busy, because the replacement step is waiting on its own stored callback.
        QVERIFY(controller.busy());
    }

    void emptyTableAndBadRowCount()
    {
        auto db = database(0);
        ScreenController controller(*db);
        QSignalSpy info(&controller, &ScreenController::pageInfoChanged);
        QSignalSpy shown(&controller, &ScreenController::screenShown);
        // Zero rows per page become 1, and with no orders the label reads 1/0.
        controller.restart(settings(u"110000", 0, sortClause(0, true)));
        settle(controller);
        QCOMPARE(info.last().at(0).toString(), QStringLiteral("1/0"));
        controller.step(); // wraps at once
        settle(controller);
        controller.step(); // totals
        settle(controller);
        controller.step(); // orders again: nothing to page, the grid comes back
        settle(controller);
        QCOMPARE(shown.last().at(0).toInt(), 1);
        // The grid was shown last, yet the rotation already points at screen 2, because with no
        // pages the next advance wraps at once.
        QCOMPARE(controller.rotation().currentScreen(), 2);
    }

    void settingsAreClamped()
    {
        auto db = database(3);
        ScreenController controller(*db);
        RotationSettings s = settings(u"111111", -4, sortClause(0, true));
        s.refreshSeconds = 0;
        controller.restart(s);
        settle(controller);
        // A refresh of 0 seconds becomes a 1000 ms interval, and -4 rows per page become 1, so 3
        // orders make 3 pages.
        QCOMPARE(controller.intervalMs(), 1000);
        QCOMPARE(controller.settings().rowsPerPage, 1);
        QCOMPARE(controller.rotation().pageCount(), 3);
    }

    void refreshAfterOrdersDeletedGoesBackToPageOne()
    {
        auto db = database(30);
        ScreenController controller(*db);
        QSignalSpy info(&controller, &ScreenController::pageInfoChanged);
        controller.restart(settings(u"100000", 8, sortClause(0, true)));
        settle(controller);
        controller.step();
        settle(controller);
        controller.step();
        settle(controller);
        // 30 orders at 8 rows make 4 pages, and two steps after restart reach page 3.
        QCOMPARE(info.last().at(0).toString(), QStringLiteral("3/4"));
        db->exec(QStringLiteral("DELETE FROM abc WHERE id > 10"));
        controller.refreshOrders();
        settle(controller);
        // The refresh counts the orders again, 2 pages now. Page 3 no longer exists, so page 1 is
        // shown.
        QCOMPARE(info.last().at(0).toString(), QStringLiteral("1/2"));
    }
};

// Runs without a GUI; the answers still arrive through the event loop that QSignalSpy::wait runs.
QTEST_GUILESS_MAIN(ScreenControllerTest)
#include "test_screen_controller.moc"
