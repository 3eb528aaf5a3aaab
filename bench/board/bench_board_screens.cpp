// One grid tick of the board (order count, the last page, model update, repaint of the grid) against a
// QLKBServer process on loopback with 100 000 sample orders. Run from the build folder:
//   QLKB_BIN_DIR=build/bin build/bin/bench_board_screens
// Orders can be changed with QLKB_BENCH_ORDERS.
#include "ServerProcess.h"

#include "screens/GridColumns.h"
#include "screens/Paging.h"
#include "screens/ScreenController.h"
#include "screens/SessionDataSource.h"
#include "screens_ui/BoardScreens.h"

#include <net/BoardSession.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>

#include <benchmark/benchmark.h>

using namespace qlkb::board::screens;

namespace {

struct Board
{
    std::unique_ptr<ServerProcess> server;
    qlkb::net::BoardSession session;
    std::unique_ptr<SessionDataSource> source;
    std::unique_ptr<ScreenController> controller;
    BoardScreens screens;
};

bool waitStep(ScreenController &controller)
{
    QDeadlineTimer deadline(60000);
    while (controller.busy() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    return !controller.busy();
}

// The board of all benchmarks; ended in main() while the application still runs, so that the server
// process is stopped.
std::unique_ptr<Board> b;

Board *board(benchmark::State &state)
{
    if (b)
        return b.get();
    const int orders = qEnvironmentVariableIntValue("QLKB_BENCH_ORDERS") > 0
                           ? qEnvironmentVariableIntValue("QLKB_BENCH_ORDERS")
                           : 100000;
    b = std::make_unique<Board>();
    b->server = std::make_unique<ServerProcess>(orders);
    if (!b->server->start()) {
        state.SkipWithError(qPrintable(b->server->error()));
        b.reset();
        return nullptr;
    }
    b->session.setRequestTimeout(60000);
    b->session.connectToServer(QStringLiteral("127.0.0.1"), b->server->port());
    if (!b->session.waitForLogin(10000)) {
        state.SkipWithError("no login");
        b.reset();
        return nullptr;
    }
    b->source = std::make_unique<SessionDataSource>(b->session);
    b->controller = std::make_unique<ScreenController>(*b->source);
    b->screens.resize(1200, 800);
    b->screens.grid().setGridColumns(boardGridColumns());
    b->screens.grid().gridModel().setColouring(RowColouring(ColouringSettings{}));
    b->screens.follow(*b->controller);
    b->screens.show();
    RotationSettings settings;
    settings.refreshSeconds = 3600;
    b->controller->restart(settings);
    waitStep(*b->controller);
    return b.get();
}

// Runs one select through the data source and waits for its answer.
SelectOutcome selectNow(BoardDataSource &source, const QString &sql)
{
    SelectOutcome result = SelectOutcome::failure(QStringLiteral("no answer"));
    bool answered = false;
    source.select(sql, [&](SelectOutcome outcome) {
        result = std::move(outcome);
        answered = true;
    });
    QDeadlineTimer deadline(60000);
    while (!answered && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    return result;
}

// The work of one grid step on the last page, as the screen controller does it: the order count, the page
// query with NOT IN over all earlier orders, the model update and a repaint of the grid.
void BM_GridTickLastPage(benchmark::State &state)
{
    Board *b = board(state);
    if (!b)
        return;
    const RotationSettings &settings = b->controller->settings();
    int pages = 0;
    double countMs = 0, pageMs = 0, paintMs = 0;
    QElapsedTimer clock;
    for (auto _ : state) {
        clock.start();
        const SelectOutcome count = selectNow(*b->source, countStatement());
        if (!count.ok) {
            state.SkipWithError(qPrintable(count.error));
            return;
        }
        pages = countPages(count.table.value(0, QStringLiteral("cnt")).toLongLong(), settings.rowsPerPage);
        countMs += clock.nsecsElapsed() / 1e6;
        clock.start();
        const SelectOutcome page =
            selectNow(*b->source, pageStatement(pages, settings.rowsPerPage, settings.sortClause));
        if (!page.ok) {
            state.SkipWithError(qPrintable(page.error));
            return;
        }
        pageMs += clock.nsecsElapsed() / 1e6;
        clock.start();
        b->screens.grid().gridModel().setPage(page.table);
        b->screens.grid().repaint();
        paintMs += clock.nsecsElapsed() / 1e6;
    }
    state.counters["pages"] = pages;
    const double n = std::max<double>(1, static_cast<double>(state.iterations()));
    state.counters["count_ms"] = countMs / n;
    state.counters["page_ms"] = pageMs / n;
    state.counters["paint_ms"] = paintMs / n;
}

} // namespace

// The median of the repetitions is the p50 of a tick.
BENCHMARK(BM_GridTickLastPage)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    b.reset();
    return 0;
}
