// One grid tick of the board (order count, the last page, model update, repaint of the grid) against a
// QLKBServer process on loopback with 100 000 sample orders (build/bin/bench_board_screens). Orders can be
// changed with QLKB_BENCH_ORDERS.
#include "server_process.h"
#include "test_support/programs.h"

#include "board_screens/grid_columns.h"
#include "board_screens/paging.h"
#include "board_screens/screen_controller.h"
#include "board_screens/session_data_source.h"
#include "board_ui/board_screens.h"

#include "net/board_session.h"
#include "test_support/session_waits.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <unistd.h>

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
std::unique_ptr<Board> sharedBoard;

Board *board(benchmark::State &state)
{
    if (sharedBoard)
        return sharedBoard.get();
    const int orders = qEnvironmentVariableIntValue("QLKB_BENCH_ORDERS") > 0
                           ? qEnvironmentVariableIntValue("QLKB_BENCH_ORDERS")
                           : 100000;
    sharedBoard = std::make_unique<Board>();
    sharedBoard->server = std::make_unique<ServerProcess>(orders);
    if (!sharedBoard->server->start()) {
        state.SkipWithError(qPrintable(sharedBoard->server->error()));
        sharedBoard.reset();
        return nullptr;
    }
    sharedBoard->session.setRequestTimeout(60000);
    sharedBoard->session.connectToServer(QStringLiteral("127.0.0.1"), sharedBoard->server->port());
    if (!qlkb::test::waitForLogin(sharedBoard->session, 10000)) {
        state.SkipWithError("no login");
        sharedBoard.reset();
        return nullptr;
    }
    sharedBoard->source = std::make_unique<SessionDataSource>(sharedBoard->session);
    sharedBoard->controller = std::make_unique<ScreenController>(*sharedBoard->source);
    sharedBoard->screens.resize(1200, 800);
    sharedBoard->screens.grid().setGridColumns(boardGridColumns());
    sharedBoard->screens.grid().gridModel().setColouring(RowColouring(ColouringSettings{}));
    sharedBoard->screens.follow(*sharedBoard->controller);
    sharedBoard->screens.show();
    RotationSettings settings;
    settings.refreshSeconds = 3600;
    sharedBoard->controller->restart(settings);
    waitStep(*sharedBoard->controller);
    return sharedBoard.get();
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

// Jiffies of CPU (user + system) the process has used, from /proc/<pid>/stat; -1 when unreadable.
qint64 cpuTicks(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray text = stat.readAll();
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    return fields.size() > 12 ? fields[11].toLongLong() + fields[12].toLongLong() : -1;
}

// Resident set size in MiB from /proc/<pid>/status; -1 when unreadable.
double rssMiB(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return -1;
}

void pause(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// The QLBillboard program left alone: rotation at the default interval, marquee running with a message of
// range(0) repeats of a short text (400: a message far wider than any image of it could be). Reports the
// share of one core it uses and its resident memory after the first rotations.
void BM_IdleBoardProgram(benchmark::State &state)
{
    Board *b = board(state);
    if (!b)
        return;
    const SelectOutcome marquee = [&] {
        SelectOutcome outcome = SelectOutcome::failure(QString());
        const QString message = QStringLiteral("欢迎参观 安全生产 质量第一 ").repeated(state.range(0));
        const quint32 id = b->session.execute(
            QStringLiteral("update marquee set msg='%1' where id=1").arg(message.trimmed()));
        const qlkb::net::Reply reply = qlkb::test::waitForReply(b->session, id, 10000);
        outcome.ok = reply.ok;
        outcome.error = reply.error;
        return outcome;
    }();
    if (!marquee.ok) {
        state.SkipWithError(qPrintable(marquee.error));
        return;
    }
    QTemporaryDir folder;
    QFile::copy(qlkb::test::programPath(QStringLiteral("QLBillboard")),
                folder.filePath(QStringLiteral("QLBillboard")));
    QFile::setPermissions(folder.filePath(QStringLiteral("QLBillboard")),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QFile ini(folder.filePath(QStringLiteral("QLBillboard.ini")));
    if (ini.open(QIODevice::WriteOnly)) // marquee scrolling right to left
        ini.write("[system]\r\nMarqueeMode=1\r\nMarqueeWidth=1200\r\nMarqueeHeight=80\r\n");
    ini.close();
    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QLKB_SERVER_PORT"), QString::number(b->server->port()));
    if (!env.contains(QStringLiteral("DISPLAY")))
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    program.setProcessEnvironment(env);
    program.setWorkingDirectory(folder.path());
    program.start(folder.filePath(QStringLiteral("QLBillboard")),
                  {QStringLiteral("--server"), QStringLiteral("127.0.0.1")});
    if (!program.waitForStarted(10000)) {
        state.SkipWithError("QLBillboard did not start");
        return;
    }
    pause(12000); // start-up and the first rotation steps
    const qint64 pid = program.processId();
    const double ticksPerSecond = static_cast<double>(sysconf(_SC_CLK_TCK));
    double cpuShare = 0, rss = 0;
    for (auto _ : state) {
        const qint64 before = cpuTicks(pid);
        QElapsedTimer wall;
        wall.start();
        pause(30000);
        const qint64 after = cpuTicks(pid);
        if (before < 0 || after < 0) {
            state.SkipWithError("QLBillboard ended");
            break;
        }
        cpuShare = 100.0 * (after - before) / ticksPerSecond / (wall.elapsed() / 1000.0);
        rss = rssMiB(pid);
    }
    state.counters["cpu_percent"] = cpuShare;
    state.counters["rss_mib"] = rss;
    program.terminate();
    if (!program.waitForFinished(5000))
        program.kill();
    program.waitForFinished(5000);
}

} // namespace

BENCHMARK(BM_IdleBoardProgram)->Arg(1)->Arg(400)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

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
    sharedBoard.reset();
    return 0;
}
