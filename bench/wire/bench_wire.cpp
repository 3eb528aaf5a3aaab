// The board session codec on a board's page: 20 order rows of 30 columns (Chinese text, dates, integers,
// decimals, nulls), encoded as the server streams them and decoded as the client receives them.
//
//   bench_wire [google benchmark flags]
#include "wire/codec.h"

#include <benchmark/benchmark.h>

using namespace qlkb::wire;

namespace {

constexpr int kRows = 20;
constexpr int kColumns = 30;

// Writes 12 fixed columns, then 18 filler columns for c = 12..29, so each row has exactly kColumns
// = 30 values.
void writeOrderRow(RowWriter &row, int i)
{
    row.integer(1000 + i);
    row.text(Value::Kind::Text, "SC2026-12-" + std::to_string(10000 + i));
    row.text(Value::Kind::Text, "华东一线装配车间");
    row.text(Value::Kind::Text, "QL-8600X 数控机柜");
    row.text(Value::Kind::Text, "上海精密机械有限公司");
    row.text(Value::Kind::DateTime, "2026-12-01 08:30:00");
    row.text(Value::Kind::DateTime, "2026-12-20 00:00:00");
    row.integer(-1);
    row.text(Value::Kind::Decimal, "1250.50");
    row.integer(300 + i);
    row.integer(120);
    row.null();
    for (int c = 12; c < kColumns; ++c) {
        // Columns cycle by c mod 3: c = 12 gives integer 120, c = 13 text, c = 14 decimal "42.5".
        if (c % 3 == 0)
            row.integer(c * 10);
        else if (c % 3 == 1)
            row.text(Value::Kind::Text, "已完成");
        else
            row.text(Value::Kind::Decimal, "42.5");
    }
}

QByteArray pageFrame()
{
    RowBatchBuilder batch(7);
    RowWriter row;
    for (int i = 0; i < kRows; ++i) {
        // One writer is reused for every row and cleared before each one is written.
        row.clear();
        writeOrderRow(row, i);
        batch.append(row);
    }
    return batch.takeFrame();
}

void BM_EncodePage(benchmark::State &state)
{
    // Each iteration rebuilds the whole frame, so the timing includes building the row strings.
    for (auto _ : state)
        benchmark::DoNotOptimize(pageFrame());
    // Counts rows rather than frames, so the reported rate is rows per second.
    state.SetItemsProcessed(state.iterations() * kRows);
}

void BM_DecodePage(benchmark::State &state)
{
    // Built once outside the loop so only decoding is timed.
    const QByteArray frame = pageFrame();
    for (auto _ : state) {
        // A fresh decoder each iteration stops buffered bytes from carrying over.
        FrameDecoder decoder;
        decoder.append(frame);
        std::optional<Message> message = decoder.next();
        if (!message || !std::holds_alternative<RowBatch>(*message)) {
            state.SkipWithError("the page did not decode");
            return;
        }
        benchmark::DoNotOptimize(message);
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}

BENCHMARK(BM_EncodePage);
BENCHMARK(BM_DecodePage);

} // namespace

BENCHMARK_MAIN();
