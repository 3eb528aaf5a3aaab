// The order editor's bulk transfers at 10,000 orders: exporting the grid to an .xls file (target under
// 1 s), and importing 10,000 orders from an .xls and from an .xlsx through a real data server, file
// read, rows checked, old orders deleted and new ones inserted in one transaction (target under 3 s).
#include "board_core/order_import.h"
#include "server_process.h"
#include "test_support/async_result.h"
#include "test_support/session_waits.h"
#include "workbook/sheet.h"
#include "workbook/xls_writer.h"
#include "xlsx_fixture.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QTemporaryDir>

using namespace qlkb;

namespace {

constexpr int kOrders = 10000;

// One order as the editor shows it: its 29 columns but id, one picture column empty.
QVariantList order(int i)
{
    QVariantList row = {QStringLiteral("QL20261212-%1").arg(100000 + i),
                        QStringLiteral("华东机械有限公司"),
                        QDateTime(QDate(2026, 11, 1).addDays(i % 60), QTime(0, 0)),
                        qint64(100 + i % 900),
                        QDateTime(QDate(2026, 12, 1).addDays(i % 40), QTime(0, 0)),
                        QStringLiteral("KB-500X"),
                        QStringLiteral("急"),
                        QStringLiteral("按图纸加工，注意表面处理"),
                        QStringLiteral("文本一"),
                        QStringLiteral("文本二"),
                        QString(),
                        QString(),
                        qint64(i),
                        12.25 + i,
                        QDateTime(QDate(2027, 1, 1), QTime(0, 0)),
                        i % 2 == 0,
                        QVariant()};
    for (int step = 1; step <= 9; ++step)
        row << (step <= i % 10);
    row << QStringLiteral("一号线") << qint64(i % 100) << qint64(i % 7);
    return row;
}

QList<QVariantList> grid()
{
    QList<QVariantList> rows;
    QVariantList captions;
    for (int c = 0; c < 29; ++c)
        captions << QStringLiteral("列%1").arg(c + 1);
    rows << captions;
    for (int i = 0; i < kOrders; ++i)
        rows << order(i);
    return rows;
}

void BM_Export10kOrders(benchmark::State &state)
{
    const QList<QVariantList> rows = grid();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("orders.xls"));
    for (auto _ : state) {
        workbook::XlsWriter writer;
        for (const QVariantList &row : rows)
            writer.addRow(row);
        if (!writer.save(path))
            state.SkipWithError("save failed");
    }
    state.SetItemsProcessed(state.iterations() * kOrders);
}
BENCHMARK(BM_Export10kOrders)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

// Writes the 10,000 orders to `path` as .xlsx or .xls; false when the file cannot be written.
bool writeFixture(const QString &path, bool xlsx)
{
    if (xlsx)
        return test::writeXlsx(path, grid());
    workbook::XlsWriter writer;
    for (const QVariantList &row : grid())
        writer.addRow(row);
    return writer.save(path);
}

// Reads the fixture alone: the file to a sheet.
void readOnly(benchmark::State &state, bool xlsx)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(xlsx ? QStringLiteral("orders.xlsx") : QStringLiteral("orders.xls"));
    if (!writeFixture(path, xlsx)) {
        state.SkipWithError("fixture not written");
        return;
    }
    for (auto _ : state) {
        const workbook::ReadResult read = workbook::readWorkbook(path);
        if (!read.ok() || read.sheet.rowCount() != kOrders + 1)
            state.SkipWithError("read failed");
    }
    state.SetItemsProcessed(state.iterations() * kOrders);
}

void BM_Read10kOrdersFromXls(benchmark::State &state)
{
    readOnly(state, false);
}
void BM_Read10kOrdersFromXlsx(benchmark::State &state)
{
    readOnly(state, true);
}
BENCHMARK(BM_Read10kOrdersFromXls)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_Read10kOrdersFromXlsx)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// Reads the fixture and imports it: old orders deleted, 10,000 inserted, in one transaction.
void importThroughServer(benchmark::State &state, bool xlsx)
{
    ServerProcess server;
    if (!server.start()) {
        state.SkipWithError("server did not start");
        return;
    }
    auto session = connectBoard(server.port());
    if (!qlkb::test::waitForLogin(*session, 10000)) {
        state.SkipWithError("no login");
        return;
    }
    QTemporaryDir dir;
    const QString path = dir.filePath(xlsx ? QStringLiteral("orders.xlsx") : QStringLiteral("orders.xls"));
    if (!writeFixture(path, xlsx)) {
        state.SkipWithError("fixture not written");
        return;
    }
    for (auto _ : state) {
        const workbook::ReadResult read = workbook::readWorkbook(path);
        qlkb::test::AsyncResult<board::ImportOutcome> outcome;
        board::OrderImport import(*session, read.sheet, true, outcome.receiver());
        import.start();
        if (!read.ok() || !outcome.wait(600000) || outcome->error || outcome->importedRows != kOrders)
            state.SkipWithError("import failed");
    }
    state.SetItemsProcessed(state.iterations() * kOrders);
}

void BM_Import10kOrdersFromXls(benchmark::State &state)
{
    importThroughServer(state, false);
}
void BM_Import10kOrdersFromXlsx(benchmark::State &state)
{
    importThroughServer(state, true);
}
BENCHMARK(BM_Import10kOrdersFromXls)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_Import10kOrdersFromXlsx)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
