// The order editor on 10 000 orders (change with QLKB_BENCH_ORDERS) against a QLKBServer process on
// loopback (build/bin/bench_order_editor): opening it up to its first painted grid, and scrolling
// through every order with the connection closed, which shows that scrolling asks the server nothing.
#include "board_ui/order_editor_window.h"
#include "server_process.h"

#include "net/board_session.h"
#include "test_support/session_waits.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QEvent>
#include <QScrollBar>
#include <QTableView>

#include <benchmark/benchmark.h>

using namespace qlkb;

namespace {

std::unique_ptr<ServerProcess> sharedServer;

ServerProcess *server(benchmark::State &state)
{
    if (sharedServer)
        return sharedServer.get();
    const int orders = qEnvironmentVariableIntValue("QLKB_BENCH_ORDERS") > 0
                           ? qEnvironmentVariableIntValue("QLKB_BENCH_ORDERS")
                           : 10000;
    sharedServer = std::make_unique<ServerProcess>(orders);
    if (!sharedServer->start()) {
        state.SkipWithError(qPrintable(sharedServer->error()));
        sharedServer.reset();
    }
    return sharedServer.get();
}

// Counts the paints of a widget.
class PaintCounter : public QObject
{
public:
    int paints = 0;
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

std::unique_ptr<net::BoardSession> login(ServerProcess &server)
{
    auto session = std::make_unique<net::BoardSession>();
    session->setRequestTimeout(60000);
    session->connectToServer(QStringLiteral("127.0.0.1"), server.port());
    if (!qlkb::test::waitForLogin(*session, 10000))
        return nullptr;
    return session;
}

std::unique_ptr<board::OrderEditorWindow> editorOn(net::BoardSession &session)
{
    board::EditorOptions options;
    options.conditionField = QStringLiteral("剩余天数");
    auto editor = std::make_unique<board::OrderEditorWindow>(
        session, board::EditorRights(QStringLiteral("admin"), {}), QStringLiteral("admin"), options);
    editor->setErrorSink([](const QString &text) { qWarning("editor error: %s", qPrintable(text)); });
    editor->resize(1600, 900);
    return editor;
}

// From the command to the first painted grid: orders, settings and dictionaries read, columns arranged,
// window shown and the grid painted once.
void BM_OpenEditorToFirstPaint(benchmark::State &state)
{
    ServerProcess *s = server(state);
    if (!s)
        return;
    auto session = login(*s);
    if (!session) {
        state.SkipWithError("no login");
        return;
    }
    qint64 rows = 0;
    for (auto _ : state) {
        auto editor = editorOn(*session);
        PaintCounter counter;
        editor->grid().viewport()->installEventFilter(&counter);
        if (!editor->load()) {
            state.SkipWithError("orders not read");
            return;
        }
        editor->show();
        const QDeadlineTimer deadline(30000);
        while (counter.paints == 0 && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        rows = editor->orders().rowCount();
        state.PauseTiming();
        editor.reset();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["orders"] = double(rows);
}

// One page down through the grid, painted at once; with the connection closed, so every row painted
// comes from the editor's own rows.
void BM_ScrollOnePage(benchmark::State &state)
{
    ServerProcess *s = server(state);
    if (!s)
        return;
    auto session = login(*s);
    if (!session) {
        state.SkipWithError("no login");
        return;
    }
    auto editor = editorOn(*session);
    editor->load();
    editor->show();
    QCoreApplication::processEvents();
    session->disconnectFromServer();
    QScrollBar *bar = editor->grid().verticalScrollBar();
    qint64 pages = 0;
    for (auto _ : state) {
        const int next = bar->value() + bar->pageStep();
        bar->setValue(next > bar->maximum() ? 0 : next);
        editor->grid().viewport()->repaint();
        ++pages;
    }
    state.counters["pages"] = benchmark::Counter(double(pages), benchmark::Counter::kIsRate);
    state.counters["rows"] = double(editor->orders().rowCount());
}

} // namespace

BENCHMARK(BM_OpenEditorToFirstPaint)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_ScrollOnePage)->Unit(benchmark::kMicrosecond)->UseRealTime();

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    sharedServer.reset();
    return 0;
}
