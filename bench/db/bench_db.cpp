// Speed of the database layer: translating the board's statements (uncached and cached), and running the
// board's statements through qlkb::db (translate, prepare, step, read every column into a Value) next to
// the raw SQLite C API doing the same work (prepare the translated text, step, copy every column out), on
// sample databases of 1k, 10k and 100k orders; the board's first and last page for every sort field it
// offers; the pages sorted by 剩余天数 with every row sorted and as a deferred join; adding orders. In
// interleaved rounds: the board's count at 1M orders against the raw API with a map covering the file,
// 剩余天数 on a clean thread against one after Qt's string hashing, and the encoding of answer rows for the
// wire with and without a copy per value. Prints tables of the figures at the end.
#include "board_screens/paging.h"
#include "database_core/board_database.h"
#include "database_core/board_rules.h"
#include "db/database.h"
#include "db/jet_translator.h"
#include "test_support/temp_dir.h"
#include "value_convert.h"
#include "vector_state.h"
#include "wire/codec.h"
#include "wire/vocabulary.h"

#include <QHash>
#include <QString>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <time.h>
#include <variant>
#include <vector>

namespace fs = std::filesystem;
using namespace qlkb;

namespace {

struct BoardStatement
{
    const char *name;
    const char *jet;
};

const BoardStatement Statements[] = {
    {"count", "select count(*) as cnt from abc"},
    {"first page", "select top 20 * from abc order by 下单日期,id"},
    {"page 10",
     "select top 20 * from abc where (id not in (select top 180 id from abc order by 下单日期,id)) order "
     "by 下单日期,id"},
    {"page 3 by due",
     "select top 20 * from abc where (id not in (select top 40 id from abc order by 交货日期 desc,id)) "
     "order by 交货日期 desc,id"},
    {"page 10 by rate",
     "select top 20 * from abc where (id not in (select top 180 id from abc order by 完成率 desc,id)) "
     "order by 完成率 desc,id"},
    {"page 10 by days",
     "select top 20 * from abc where (id not in (select top 180 id from abc order by 剩余天数 desc,id)) "
     "order by 剩余天数 desc,id"},
    {"totals", "select * from 总体统计"},
    {"by line", "select * from 统计_产线"},
    {"by month", "select * from 按月下单交付"},
    {"captions", "select field_name,DispName,width,IFDisp,show_order from fieldset order by show_order desc"},
    {"marquee", "select msg from marquee where id=1"},
};
const int Sizes[] = {1000, 10000, 100000};

fs::path workDir;
std::map<int, std::string> databases; // order count -> file

const std::string &databaseWith(int orders)
{
    auto it = databases.find(orders);
    if (it == databases.end()) {
        const std::string file = (workDir / ("board-" + std::to_string(orders) + ".db")).string();
        boarddb::createBoardDatabase(file, {.sampleOrders = orders, .overwrite = true});
        it = databases.emplace(orders, file).first;
    }
    return it->second;
}

void translateUncached(benchmark::State &state)
{
    const char *jet = Statements[state.range(0)].jet;
    for (auto _ : state)
        benchmark::DoNotOptimize(db::translateJetUncached(jet));
}

void translateCached(benchmark::State &state)
{
    const char *jet = Statements[state.range(0)].jet;
    db::translateJet(jet);
    for (auto _ : state)
        benchmark::DoNotOptimize(db::translateJet(jet));
}

// One run through the layer: translate (cached), prepare, step, read every column into a Value.
void runThroughLayer(db::Database &database, const char *jet)
{
    auto st = database.prepareJet(jet);
    const int columns = st.columnCount();
    std::vector<db::Value> row(static_cast<std::size_t>(columns));
    while (st.step())
        for (int c = 0; c < columns; ++c)
            row[static_cast<std::size_t>(c)] = st.value(c);
    benchmark::DoNotOptimize(row);
}

// The same work on the bare C API: prepare the translated text, step, copy every column out of the row.
void runThroughRawApi(sqlite3 *handle, const std::string &sql)
{
    using Cell = std::variant<std::monostate, sqlite3_int64, double, std::string, std::vector<unsigned char>>;
    sqlite3_stmt *st = nullptr;
    if (sqlite3_prepare_v2(handle, sql.c_str(), static_cast<int>(sql.size()), &st, nullptr) != SQLITE_OK)
        throw std::runtime_error(sqlite3_errmsg(handle));
    const int columns = sqlite3_column_count(st);
    std::vector<Cell> row(static_cast<std::size_t>(columns));
    while (sqlite3_step(st) == SQLITE_ROW) {
        for (int c = 0; c < columns; ++c) {
            Cell &cell = row[static_cast<std::size_t>(c)];
            switch (sqlite3_column_type(st, c)) {
            case SQLITE_INTEGER:
                cell = sqlite3_column_int64(st, c);
                break;
            case SQLITE_FLOAT:
                cell = sqlite3_column_double(st, c);
                break;
            case SQLITE_TEXT:
                cell = std::string(reinterpret_cast<const char *>(sqlite3_column_text(st, c)),
                                   static_cast<std::size_t>(sqlite3_column_bytes(st, c)));
                break;
            case SQLITE_BLOB: {
                const auto *p = static_cast<const unsigned char *>(sqlite3_column_blob(st, c));
                cell = std::vector<unsigned char>(p, p + sqlite3_column_bytes(st, c));
                break;
            }
            default:
                cell = std::monostate();
            }
        }
    }
    sqlite3_finalize(st);
    benchmark::DoNotOptimize(row);
}

std::int64_t threadCpuNanos()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

// Layer and raw API in turns within the same iterations (the order alternating), each timed on the
// thread's CPU clock: load on the shared machine hits both sides alike, so the ratio stays steady.
// Counters raw_us and qlkb_us are per run of the statement.
void layerAgainstRawApi(benchmark::State &state)
{
    const auto &statement = Statements[state.range(1)];
    const std::string &file = databaseWith(static_cast<int>(state.range(0)));
    db::Database database("Provider=SQLite;Data Source='" + file + "'");

    const std::string sql = db::translateJetUncached(statement.jet);
    sqlite3 *handle = nullptr;
    sqlite3_open_v2(file.c_str(), &handle, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    sqlite3_extended_result_codes(handle, 1);
    sqlite3_busy_timeout(handle, 5000);
    sqlite3_exec(handle, "PRAGMA foreign_keys=ON; PRAGMA mmap_size=268435456", nullptr, nullptr, nullptr);

    std::int64_t rawNs = 0, layerNs = 0;
    bool rawFirst = true;
    for (auto _ : state) {
        for (int turn = 0; turn < 2; ++turn) {
            const bool raw = (turn == 0) == rawFirst;
            const std::int64_t start = threadCpuNanos();
            if (raw)
                runThroughRawApi(handle, sql);
            else
                runThroughLayer(database, statement.jet);
            (raw ? rawNs : layerNs) += threadCpuNanos() - start;
        }
        rawFirst = !rawFirst;
    }
    sqlite3_close_v2(handle);
    const double n = static_cast<double>(state.iterations());
    state.counters["raw_us"] = static_cast<double>(rawNs) / n / 1e3;
    state.counters["qlkb_us"] = static_cast<double>(layerNs) / n / 1e3;
    state.counters["ratio"] = rawNs > 0 ? static_cast<double>(layerNs) / static_cast<double>(rawNs) : 0.0;
}

// Many sessions reading at once, each thread on its own connection (as the data server's sessions do):
// the board's page query on 10k orders. Reported as queries per second over all threads.
void concurrentReaders(benchmark::State &state)
{
    db::Database database("Provider=SQLite;Data Source='" + databaseWith(10000) + "'");
    for (auto _ : state)
        runThroughLayer(database, Statements[2].jet);
    state.SetItemsProcessed(state.iterations());
}

// The board's last page, in the two forms SQLite can be given: the NOT IN text with TOP turned into LIMIT,
// and the LIMIT/OFFSET text the translator makes of the board's statement. Both through the layer.
constexpr int kPageRows = 20;
const char *const LastPageSorts[] = {"下单日期", "完成率 desc"};

std::string lastPageJet(int orders, const std::string &sort)
{
    const int before = (orders - 1) / kPageRows * kPageRows;
    return "select top " + std::to_string(kPageRows) + " * from abc where (id not in (select top " +
           std::to_string(before) + " id from abc order by " + sort + ",id)) order by " + sort + ",id";
}

std::string lastPageNotIn(int orders, const std::string &sort)
{
    const int before = (orders - 1) / kPageRows * kPageRows;
    return "select * from abc where (id not in (select id from abc order by " + sort + ",id limit " +
           std::to_string(before) + ")) order by " + sort + ",id limit " + std::to_string(kPageRows);
}

// Prepares a page statement (already in SQLite's dialect), steps it and reads every column, per iteration;
// the page must be full when the orders fill whole pages.
void runPage(benchmark::State &state, db::Database &database, const std::string &sql, int orders)
{
    for (auto _ : state) {
        auto st = database.prepare(sql);
        const int columns = st.columnCount();
        std::vector<db::Value> row(static_cast<std::size_t>(columns));
        int count = 0;
        while (st.step()) {
            ++count;
            for (int c = 0; c < columns; ++c)
                row[static_cast<std::size_t>(c)] = st.value(c);
        }
        if (count != kPageRows && orders % kPageRows == 0)
            state.SkipWithError("the page is not full");
        benchmark::DoNotOptimize(row);
    }
}

// range(0): orders, range(1): sort, range(2): 0 NOT IN, 1 LIMIT/OFFSET.
void lastPage(benchmark::State &state)
{
    const int orders = static_cast<int>(state.range(0));
    const std::string sort = LastPageSorts[state.range(1)];
    db::Database database("Provider=SQLite;Data Source='" + databaseWith(orders) + "'");
    const std::string sql =
        state.range(2) == 0 ? lastPageNotIn(orders, sort) : db::translateJet(lastPageJet(orders, sort));
    runPage(state, database, sql, orders);
}

std::string lastPageName(int orders, int sort, int form)
{
    return "lastpage/" + std::to_string(orders) + "/" + LastPageSorts[sort] +
           (form == 0 ? "/not in" : "/limit");
}

// The board's own page statements at 100k orders, for every sort field it offers, in both directions: the
// first page and the last one (kPageRows rows each).
constexpr int kSortedPageOrders = 100000;

enum class PageAt { First, Last };

std::string boardPageStatement(int sortField, bool ascending, PageAt at)
{
    namespace screens = board::screens;
    const int page = at == PageAt::First ? 1 : screens::countPages(kSortedPageOrders, kPageRows);
    return screens::pageStatement(page, kPageRows, screens::sortClause(sortField, ascending)).toStdString();
}

std::string sortedPageName(int sortField, bool ascending, PageAt at)
{
    return "sortpage/" + board::screens::sortClause(sortField, ascending).toStdString() +
           (at == PageAt::First ? "/first" : "/last");
}

// range(0): sort field, range(1): 1 ascending, 0 descending, range(2): 0 first page, 1 last page.
void sortedPage(benchmark::State &state)
{
    const auto at = state.range(2) == 0 ? PageAt::First : PageAt::Last;
    const std::string jet = boardPageStatement(static_cast<int>(state.range(0)), state.range(1) != 0, at);
    db::Database database("Provider=SQLite;Data Source='" + databaseWith(kSortedPageOrders) + "'");
    for (auto _ : state)
        runThroughLayer(database, jet.c_str());
}

// The board's pages sorted by 剩余天数, in the two forms SQLite can be given: the text sorting every row of
// abc with every column computed ("select * from abc order by 剩余天数,id LIMIT R [OFFSET K]"), and the
// deferred join the translator makes of the board's statement, sorting the ids alone.
// range(0): orders, range(1): 1 ascending, 0 descending, range(2): 0 first page, 1 last page,
// range(3): 0 every row sorted, 1 deferred join.
constexpr int kRemainingDaysField = 2;

std::string remainingDaysPage(int orders, bool ascending, PageAt at, bool deferred)
{
    namespace screens = board::screens;
    const int page = at == PageAt::First ? 1 : screens::countPages(orders, kPageRows);
    const std::string sort = screens::sortClause(kRemainingDaysField, ascending).toStdString();
    if (deferred)
        return db::translateJet(
            screens::pageStatement(page, kPageRows, QString::fromStdString(sort)).toStdString());
    std::string sql = "select * from abc order by " + sort + ",id LIMIT " + std::to_string(kPageRows);
    if (page > 1)
        sql += " OFFSET " + std::to_string((page - 1) * kPageRows);
    return sql;
}

std::string remainingDaysPageName(int orders, bool ascending, PageAt at, bool deferred)
{
    return "daysPage/" + std::to_string(orders) + (ascending ? "/asc" : "/desc") +
           (at == PageAt::First ? "/first" : "/last") + (deferred ? "/deferred" : "/every row");
}

void remainingDaysPageBench(benchmark::State &state)
{
    const int orders = static_cast<int>(state.range(0));
    const std::string sql = remainingDaysPage(
        orders, state.range(1) != 0, state.range(2) == 0 ? PageAt::First : PageAt::Last, state.range(3) != 0);
    db::Database database("Provider=SQLite;Data Source='" + databaseWith(orders) + "'");
    runPage(state, database, sql, orders);
}

// Adding orders to a database of 100k, 1000 sample orders in one transaction per iteration, on a copy of
// its own (the other benchmarks keep reading the original). Reported per order.
constexpr int kInsertedPerRun = 1000;

void insertOrders(benchmark::State &state)
{
    const std::string file = (workDir / "board-insert.db").string();
    fs::copy_file(databaseWith(kSortedPageOrders), file, fs::copy_options::overwrite_existing);
    {
        db::Database database("Provider=SQLite;Data Source='" + file + "'");
        for (auto _ : state)
            boarddb::insertSampleOrders(database, kInsertedPerRun);
    }
    state.SetItemsProcessed(state.iterations() * kInsertedPerRun);
    std::error_code ec;
    for (const char *suffix : {"", "-wal", "-shm"})
        fs::remove(file + suffix, ec);
}

// ---------------------------------------------------------------------------------------------------------
// Interleaved rounds: sides compared with each other run in turns, the order rotating from round to round,
// so that a busy moment of the shared machine hits every side alike. Each side's figure per round is the
// thread's CPU time of one run (its runs in that round averaged; page faults of a memory map included);
// the tables print the median round and the spread (lowest and highest round).

struct Spread
{
    double median = 0, lowest = 0, highest = 0;
};

Spread spreadOf(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    if (values.empty())
        return {};
    return {values[values.size() / 2], values.front(), values.back()};
}

using Side = std::function<void()>;

// Per side, the microseconds of one run in each round.
std::vector<std::vector<double>> interleavedRounds(int rounds, int runsPerRound,
                                                   const std::vector<Side> &sides)
{
    std::vector<std::vector<double>> perRound(sides.size());
    for (const Side &side : sides)
        side(); // warm the caches and the statement cache once
    for (int round = 0; round < rounds; ++round)
        for (std::size_t k = 0; k < sides.size(); ++k) {
            const std::size_t s = (k + static_cast<std::size_t>(round)) % sides.size();
            const std::int64_t start = threadCpuNanos();
            for (int run = 0; run < runsPerRound; ++run)
                sides[s]();
            perRound[s].push_back(static_cast<double>(threadCpuNanos() - start) / 1e3 / runsPerRound);
        }
    return perRound;
}

// Named comparisons for the tables at the end: comparison -> (side name, its spread) in order.
std::map<std::string, std::vector<std::pair<std::string, Spread>>> comparisons;

void recordComparison(benchmark::State &state, const std::string &name,
                      const std::vector<std::string> &sideNames,
                      const std::vector<std::vector<double>> &perRound)
{
    auto &figures = comparisons[name];
    figures.clear();
    for (std::size_t s = 0; s < sideNames.size(); ++s) {
        const Spread spread = spreadOf(perRound[s]);
        figures.emplace_back(sideNames[s], spread);
        state.counters[sideNames[s] + "_us"] = spread.median;
    }
}

// A run of a statement through the layer, every value read, with the statement prepared anew (the
// translation is cached).
void runJet(db::Database &database, const std::string &jet)
{
    runThroughLayer(database, jet.c_str());
}

// count(*) of abc at 1M orders (a file of about 640 MB): through a libs/db connection as it opens,
// and through the bare C API with a memory map that covers the whole file.
constexpr int kMillionOrders = 1000000;
constexpr int kCountRounds = 21;

void countAtMillion(benchmark::State &state)
{
    const std::string &file = databaseWith(kMillionOrders);
    db::Database database("Provider=SQLite;Data Source='" + file + "'");
    sqlite3 *handle = nullptr;
    sqlite3_open_v2(file.c_str(), &handle, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    sqlite3_exec(handle, "PRAGMA mmap_size=2147418112", nullptr, nullptr, nullptr);
    const std::string jet = Statements[0].jet;
    const std::string sql = db::translateJetUncached(jet);
    for (auto _ : state) {
        const auto rounds = interleavedRounds(
            kCountRounds, 20, {[&] { runThroughRawApi(handle, sql); }, [&] { runJet(database, jet); }});
        recordComparison(state, "count at 1M orders", {"raw, map covers the file", "libs/db"}, rounds);
    }
    sqlite3_close_v2(handle);
}

// Statements that compute 剩余天数 (julianday() on every delivery date) at 100k orders, run in a thread
// whose upper vector registers were left in use by Qt's string hashing (as any QHash<QString> lookup
// does on processors with 256-bit AES), against a thread that has not used them. The SSE code of the
// engine runs much slower on some processors while that state is in use, unless the layer clears it.
// The scan (it needs no function of the layer) also runs through the bare C API, which clears nothing:
// its two sides show whether this processor pays for the state at all.
constexpr int kVectorRounds = 21;
const char *const RemainingDaysScans[] = {
    "select sum(julianday(交货日期)) from orderform",
    "select top 20 * from abc where (id not in (select top 180 id from abc order by 剩余天数 desc,id)) "
    "order by 剩余天数 desc,id",
};

void dirtyUpperVectorState()
{
    // Qt 6's hashing of strings uses 256-bit AES instructions where the processor has them and leaves the
    // upper halves of the vector registers in use.
    benchmark::DoNotOptimize(qHash(QStringLiteral("剩余天数"), 1));
}

void remainingDaysVectorState(benchmark::State &state)
{
    const std::string jet = RemainingDaysScans[state.range(0)];
    const std::string &file = databaseWith(kSortedPageOrders);
    db::Database database("Provider=SQLite;Data Source='" + file + "'");
    std::vector<Side> sides = {[&] {
                                   // what a thread that never used the upper halves has
                                   db::detail::clearUpperVectorState();
                                   runJet(database, jet);
                               },
                               [&] {
                                   dirtyUpperVectorState();
                                   runJet(database, jet);
                               }};
    std::vector<std::string> names = {"clean thread", "after Qt hashing"};
    sqlite3 *handle = nullptr;
    const std::string sql = db::translateJetUncached(jet);
    if (state.range(0) == 0) {
        sqlite3_open_v2(file.c_str(), &handle, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
        sides.push_back([&] {
            db::detail::clearUpperVectorState();
            runThroughRawApi(handle, sql);
        });
        sides.push_back([&] {
            dirtyUpperVectorState();
            runThroughRawApi(handle, sql);
        });
        names.insert(names.end(), {"raw, clean thread", "raw, after Qt hashing"});
    }
    for (auto _ : state) {
        const auto rounds = interleavedRounds(kVectorRounds, 5, sides);
        recordComparison(state, "vector state/" + std::to_string(state.range(0)), names, rounds);
    }
    sqlite3_close_v2(handle);
}

// Encoding the rows of an answer as the data server streams them: 200 rows of abc (every column: Chinese
// text, date-times, decimals, integers, nulls) at 10k orders, each row into the wire's value encoding.
// Sides: stepping alone; each value copied into a db::Value and then encoded (the server before); each
// value encoded straight from the engine's memory (db::Statement::view). Per row.
constexpr int kEncodedRows = 200;
constexpr int kEncodingRounds = 21;
const char *const EncodedPage = "select * from abc order by 下单日期,id limit 200";

enum class Encoding { None, Copies, Direct };

void encodePage(db::Statement &st, Encoding encoding)
{
    st.reset();
    wire::RowBatchBuilder batch(1);
    wire::RowWriter row;
    const int width = st.columnCount();
    while (st.step()) {
        if (encoding == Encoding::None)
            continue;
        row.clear();
        for (int i = 0; i < width; ++i)
            if (encoding == Encoding::Copies)
                server::writeWire(row, st.value(i));
            else
                server::writeWire(row, st.view(i));
        batch.append(row);
        if (batch.rowCount() >= wire::kRowBatchRows)
            benchmark::DoNotOptimize(batch.takeFrame());
    }
    benchmark::DoNotOptimize(batch.takeFrame());
}

void rowEncoding(benchmark::State &state)
{
    db::Database database("Provider=SQLite;Data Source='" + databaseWith(10000) + "'");
    auto st = database.prepareJet(EncodedPage);
    for (auto _ : state) {
        auto rounds = interleavedRounds(kEncodingRounds, 50,
                                        {[&] { encodePage(st, Encoding::None); },
                                         [&] { encodePage(st, Encoding::Copies); },
                                         [&] { encodePage(st, Encoding::Direct); }});
        for (auto &side : rounds)
            for (double &us : side)
                us /= kEncodedRows; // per row
        recordComparison(state, "row encoding", {"step only", "value copies", "straight from the engine"},
                         rounds);
    }
}

// Collects the runs so the table of ratios can be printed after the usual output.
class TableReporter : public benchmark::ConsoleReporter
{
public:
    // Registered name -> CPU time per iteration in ns (steadier than wall time on a shared machine); the
    // median where a benchmark runs repeatedly.
    std::map<std::string, double> nanos;
    // Registered name -> counters of the paired runs (median where repeated).
    std::map<std::string, benchmark::UserCounters> counters;
    // Threads -> queries per second of the concurrent readers.
    std::map<int, double> readers;

    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const auto &run : runs)
            if (!run.error_occurred &&
                (run.run_type == Run::RT_Iteration || run.aggregate_name == "median")) {
                nanos[run.run_name.function_name] = run.GetAdjustedCPUTime() * multiplier(run.time_unit);
                counters[run.run_name.function_name] = run.counters;
                if (run.run_name.function_name.rfind("readers/", 0) == 0 &&
                    run.counters.count("items_per_second"))
                    readers[static_cast<int>(run.threads)] = run.counters.at("items_per_second").value;
            }
        ConsoleReporter::ReportRuns(runs);
    }

private:
    static double multiplier(benchmark::TimeUnit unit)
    {
        switch (unit) {
        case benchmark::kSecond:
            return 1e9;
        case benchmark::kMillisecond:
            return 1e6;
        case benchmark::kMicrosecond:
            return 1e3;
        default:
            return 1.0;
        }
    }
};

} // namespace

int main(int argc, char **argv)
{
    boarddb::registerBoardRules();
    const test::TempDir work("qlkb-bench-db");
    workDir = work.path();

    const int statementCount = static_cast<int>(std::size(Statements));
    for (int s = 0; s < statementCount; ++s) {
        benchmark::RegisterBenchmark(("translate/uncached/" + std::string(Statements[s].name)).c_str(),
                                     translateUncached)
            ->Arg(s)
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark(("translate/cached/" + std::string(Statements[s].name)).c_str(),
                                     translateCached)
            ->Arg(s)
            ->Unit(benchmark::kMicrosecond);
    }
    for (const int size : Sizes)
        for (int s = 0; s < statementCount; ++s) {
            const std::string suffix = std::to_string(size) + "/" + Statements[s].name;
            // Repeated and compared by median, so a busy moment of the machine does not decide the ratio.
            benchmark::RegisterBenchmark(("board/" + suffix).c_str(), layerAgainstRawApi)
                ->Args({size, s})
                ->Unit(benchmark::kMicrosecond)
                ->MinTime(0.2)
                ->Repetitions(3)
                ->ReportAggregatesOnly(true);
        }

    for (const int size : Sizes)
        for (int sort = 0; sort < static_cast<int>(std::size(LastPageSorts)); ++sort)
            for (int form = 0; form < 2; ++form)
                benchmark::RegisterBenchmark(lastPageName(size, sort, form).c_str(), lastPage)
                    ->Args({size, sort, form})
                    ->Unit(benchmark::kMillisecond)
                    ->MinTime(0.2)
                    ->Repetitions(3)
                    ->ReportAggregatesOnly(true);

    const int sortFieldCount = static_cast<int>(board::screens::sortFields().size());
    for (int field = 0; field < sortFieldCount; ++field)
        for (const bool ascending : {true, false})
            for (const PageAt at : {PageAt::First, PageAt::Last})
                benchmark::RegisterBenchmark(sortedPageName(field, ascending, at).c_str(), sortedPage)
                    ->Args({field, ascending ? 1 : 0, at == PageAt::First ? 0 : 1})
                    ->Unit(benchmark::kMillisecond)
                    ->MinTime(0.2)
                    ->Repetitions(3)
                    ->ReportAggregatesOnly(true);
    for (const int size : Sizes)
        for (const bool ascending : {true, false})
            for (const PageAt at : {PageAt::First, PageAt::Last})
                for (const bool deferred : {false, true})
                    benchmark::RegisterBenchmark(remainingDaysPageName(size, ascending, at, deferred).c_str(),
                                                 remainingDaysPageBench)
                        ->Args({size, ascending ? 1 : 0, at == PageAt::First ? 0 : 1, deferred ? 1 : 0})
                        ->Unit(benchmark::kMillisecond)
                        ->MinTime(0.2)
                        ->Repetitions(3)
                        ->ReportAggregatesOnly(true);
    benchmark::RegisterBenchmark("insert/1000 orders into 100k", insertOrders)
        ->Unit(benchmark::kMillisecond)
        ->MinTime(1.0)
        ->Repetitions(3)
        ->ReportAggregatesOnly(true);

    benchmark::RegisterBenchmark("count/1000000 orders", countAtMillion)
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond);
    for (int scan = 0; scan < static_cast<int>(std::size(RemainingDaysScans)); ++scan)
        benchmark::RegisterBenchmark(("vectorstate/" + std::to_string(scan)).c_str(),
                                     remainingDaysVectorState)
            ->Arg(scan)
            ->Iterations(1)
            ->Unit(benchmark::kMillisecond);

    benchmark::RegisterBenchmark("encoding/abc rows", rowEncoding)
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond);

    databaseWith(10000); // made before the reader threads start
    benchmark::RegisterBenchmark("readers/page 10/10000", concurrentReaders)
        ->Threads(1)
        ->Threads(8)
        ->Threads(64)
        ->Threads(200)
        ->UseRealTime()
        ->MinTime(0.5)
        ->Unit(benchmark::kMicrosecond);

    benchmark::Initialize(&argc, argv);
    TableReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    std::printf("\nTranslation (targets: uncached <= 20 us, cached <= 1 us)\n");
    std::printf("%-16s %14s %14s\n", "statement", "uncached us", "cached us");
    for (int s = 0; s < statementCount; ++s) {
        const std::string name = Statements[s].name;
        const auto u = reporter.nanos.find("translate/uncached/" + name);
        const auto c = reporter.nanos.find("translate/cached/" + name);
        if (u != reporter.nanos.end() && c != reporter.nanos.end())
            std::printf("%-16s %14.3f %14.3f\n", name.c_str(), u->second / 1e3, c->second / 1e3);
    }
    std::printf("\nBoard statements, qlkb::db against the raw SQLite C API (target: ratio <= 1.10)\n");
    std::printf("%-16s %8s %14s %14s %8s\n", "statement", "orders", "raw us", "qlkb us", "ratio");
    for (const int size : Sizes)
        for (int s = 0; s < statementCount; ++s) {
            const std::string suffix = std::to_string(size) + "/" + Statements[s].name;
            const auto it = reporter.counters.find("board/" + suffix);
            if (it == reporter.counters.end())
                continue;
            const double raw = it->second["raw_us"].value;
            const double ours = it->second["qlkb_us"].value;
            std::printf("%-16s %8d %14.2f %14.2f %8.3f\n", Statements[s].name, size, raw, ours,
                        it->second["ratio"].value);
        }
    std::printf("\nLast board page, %d rows: NOT IN sub-query against LIMIT/OFFSET\n", kPageRows);
    std::printf("%-16s %8s %14s %14s %8s\n", "sort", "orders", "not in ms", "limit ms", "ratio");
    for (const int size : Sizes)
        for (int sort = 0; sort < static_cast<int>(std::size(LastPageSorts)); ++sort) {
            const auto notIn = reporter.nanos.find(lastPageName(size, sort, 0));
            const auto limit = reporter.nanos.find(lastPageName(size, sort, 1));
            if (notIn == reporter.nanos.end() || limit == reporter.nanos.end())
                continue;
            std::printf("%-16s %8d %14.3f %14.3f %8.1f\n", LastPageSorts[sort], size, notIn->second / 1e6,
                        limit->second / 1e6, limit->second > 0 ? notIn->second / limit->second : 0.0);
        }
    std::printf("\nBoard page of %d rows at %d orders by sort field\n", kPageRows, kSortedPageOrders);
    std::printf("%-20s %14s %14s\n", "sort", "first ms", "last ms");
    for (int field = 0; field < sortFieldCount; ++field)
        for (const bool ascending : {true, false}) {
            const auto first = reporter.nanos.find(sortedPageName(field, ascending, PageAt::First));
            const auto last = reporter.nanos.find(sortedPageName(field, ascending, PageAt::Last));
            if (first == reporter.nanos.end() || last == reporter.nanos.end())
                continue;
            const std::string sort = board::screens::sortClause(field, ascending).toStdString();
            // Padded by display columns: a Chinese character takes two, and three bytes of UTF-8.
            const auto chinese = static_cast<int>(std::count_if(sort.begin(), sort.end(), [](char c) {
                return (static_cast<unsigned char>(c) & 0xC0) == 0xC0;
            }));
            std::printf("%s%*s %14.3f %14.3f\n", sort.c_str(),
                        std::max(0, 20 - (static_cast<int>(sort.size()) - chinese)), "", first->second / 1e6,
                        last->second / 1e6);
        }
    std::printf("\nBoard page of %d rows by 剩余天数: every row sorted against the deferred join\n",
                kPageRows);
    std::printf("%-14s %8s %8s %14s %14s %8s\n", "sort", "orders", "page", "every row ms", "deferred ms",
                "ratio");
    for (const int size : Sizes)
        for (const bool ascending : {true, false})
            for (const PageAt at : {PageAt::First, PageAt::Last}) {
                const auto every = reporter.nanos.find(remainingDaysPageName(size, ascending, at, false));
                const auto deferred = reporter.nanos.find(remainingDaysPageName(size, ascending, at, true));
                if (every == reporter.nanos.end() || deferred == reporter.nanos.end())
                    continue;
                // Padded by display columns, as above: 剩余天数 is four characters, eight columns.
                std::printf("%s%*s %8d %8s %14.3f %14.3f %8.1f\n",
                            board::screens::sortClause(kRemainingDaysField, ascending).toStdString().c_str(),
                            ascending ? 6 : 1, "", size, at == PageAt::First ? "first" : "last",
                            every->second / 1e6, deferred->second / 1e6,
                            deferred->second > 0 ? every->second / deferred->second : 0.0);
            }
    if (const auto insert = reporter.nanos.find("insert/1000 orders into 100k");
        insert != reporter.nanos.end())
        std::printf("\nAdding orders to 100k, %d in one transaction: %.1f us per order\n", kInsertedPerRun,
                    insert->second / 1e3 / kInsertedPerRun);
    if (!reporter.readers.empty()) {
        std::printf("\nConcurrent readers, one connection each, board page on 10k orders\n");
        std::printf("%-8s %16s\n", "threads", "queries/s");
        for (const auto &[threads, perSecond] : reporter.readers)
            std::printf("%-8d %16.0f\n", threads, perSecond);
    }
    if (const auto count = comparisons.find("count at 1M orders"); count != comparisons.end()) {
        std::printf("\ncount(*) of abc at %d orders, median round [lowest .. highest], %d rounds\n",
                    kMillionOrders, kCountRounds);
        for (const auto &[side, spread] : count->second)
            std::printf("%-28s %10.3f ms [%.3f .. %.3f]\n", side.c_str(), spread.median / 1e3,
                        spread.lowest / 1e3, spread.highest / 1e3);
        if (count->second.size() == 2 && count->second[0].second.median > 0)
            std::printf("%-28s %10.2f (target <= 1.5)\n", "libs/db / raw",
                        count->second[1].second.median / count->second[0].second.median);
    }
    for (int scan = 0; scan < static_cast<int>(std::size(RemainingDaysScans)); ++scan) {
        const auto it = comparisons.find("vector state/" + std::to_string(scan));
        if (it == comparisons.end())
            continue;
        const auto &sides = it->second;
        if (scan == 0)
            std::printf(
                "\n剩余天数 at %d orders: a clean thread against one after Qt's string hashing, median "
                "round [lowest .. highest], %d rounds\n",
                kSortedPageOrders, kVectorRounds);
        std::printf("%s\n", RemainingDaysScans[scan]);
        for (const auto &[side, spread] : sides)
            std::printf("  %-22s %10.3f ms [%.3f .. %.3f]\n", side.c_str(), spread.median / 1e3,
                        spread.lowest / 1e3, spread.highest / 1e3);
        // Sides come in pairs, clean first: through libs/db, then (for the scan) through the bare C API.
        for (std::size_t clean = 0; clean + 1 < sides.size(); clean += 2)
            if (sides[clean].second.median > 0)
                std::printf("  %-22s %10.2f\n", clean == 0 ? "ratio" : "ratio, raw",
                            sides[clean + 1].second.median / sides[clean].second.median);
    }
    if (const auto encoding = comparisons.find("row encoding");
        encoding != comparisons.end() && encoding->second.size() == 3) {
        std::printf("\nEncoding a row of abc for the wire (%d rows at 10k orders), CPU per row, median round "
                    "[lowest .. highest], %d rounds\n",
                    kEncodedRows, kEncodingRounds);
        const double stepOnly = encoding->second[0].second.median;
        for (const auto &[side, spread] : encoding->second)
            std::printf("%-28s %8.3f us [%.3f .. %.3f]   encoding %6.3f us\n", side.c_str(), spread.median,
                        spread.lowest, spread.highest, spread.median - stepOnly);
    }
    return 0;
}
