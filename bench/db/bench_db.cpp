// Speed of the database layer: translating the board's statements (uncached and cached), and running the
// board's statements through qlkb::db (translate, prepare, step, read every column into a Value) next to
// the raw SQLite C API doing the same work (prepare the translated text, step, copy every column out), on
// sample databases of 1k, 10k and 100k orders. Prints a table with both CPU times and their ratio at the end.
#include "boarddb/BoardDatabase.h"
#include "db/Database.h"
#include "db/JetTranslator.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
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

void throughLayer(benchmark::State &state)
{
    const auto &statement = Statements[state.range(1)];
    db::Database database("Provider=SQLite;Data Source='" + databaseWith(static_cast<int>(state.range(0))) +
                          "'");
    std::size_t values = 0;
    for (auto _ : state) {
        auto st = database.prepareJet(statement.jet);
        const int columns = st.columnCount();
        std::vector<db::Value> row(static_cast<std::size_t>(columns));
        while (st.step())
            for (int c = 0; c < columns; ++c)
                row[static_cast<std::size_t>(c)] = st.value(c);
        values += row.size();
        benchmark::DoNotOptimize(row);
    }
    benchmark::DoNotOptimize(values);
}

// The same work on the bare C API: a connection opened and tuned the same way, the translated text
// prepared each time, every column copied out of the row.
void throughRawApi(benchmark::State &state)
{
    const auto &statement = Statements[state.range(1)];
    const std::string sql = db::translateJetUncached(statement.jet);
    sqlite3 *handle = nullptr;
    sqlite3_open_v2(databaseWith(static_cast<int>(state.range(0))).c_str(), &handle,
                    SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    sqlite3_busy_timeout(handle, 5000);
    sqlite3_exec(handle, "PRAGMA mmap_size=268435456", nullptr, nullptr, nullptr);
    using Cell = std::variant<std::monostate, sqlite3_int64, double, std::string, std::vector<unsigned char>>;
    for (auto _ : state) {
        sqlite3_stmt *st = nullptr;
        if (sqlite3_prepare_v2(handle, sql.c_str(), static_cast<int>(sql.size()), &st, nullptr) !=
            SQLITE_OK) {
            state.SkipWithError(sqlite3_errmsg(handle));
            break;
        }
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
    sqlite3_close_v2(handle);
}

// Collects the runs so the table of ratios can be printed after the usual output.
class TableReporter : public benchmark::ConsoleReporter
{
public:
    // Run name -> CPU time per iteration in ns (steadier than wall time on a shared machine).
    std::map<std::string, double> nanos;

    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const auto &run : runs)
            if (!run.error_occurred)
                nanos[run.benchmark_name()] = run.GetAdjustedCPUTime() * multiplier(run.time_unit);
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
    std::string pattern = (fs::temp_directory_path() / "qlkb-bench-db-XXXXXX").string();
    workDir = ::mkdtemp(pattern.data());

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
            benchmark::RegisterBenchmark(("raw/" + suffix).c_str(), throughRawApi)
                ->Args({size, s})
                ->Unit(benchmark::kMicrosecond);
            benchmark::RegisterBenchmark(("qlkb/" + suffix).c_str(), throughLayer)
                ->Args({size, s})
                ->Unit(benchmark::kMicrosecond);
        }

    benchmark::Initialize(&argc, argv);
    TableReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    std::printf("\nTranslation (targets: uncached <= 20 us, cached <= 1 us)\n");
    std::printf("%-16s %14s %14s\n", "statement", "uncached us", "cached us");
    for (int s = 0; s < statementCount; ++s) {
        const std::string name = Statements[s].name;
        const auto u = reporter.nanos.find("translate/uncached/" + name + "/" + std::to_string(s));
        const auto c = reporter.nanos.find("translate/cached/" + name + "/" + std::to_string(s));
        if (u != reporter.nanos.end() && c != reporter.nanos.end())
            std::printf("%-16s %14.3f %14.3f\n", name.c_str(), u->second / 1e3, c->second / 1e3);
    }
    std::printf("\nBoard statements, qlkb::db against the raw SQLite C API (target: ratio <= 1.10)\n");
    std::printf("%-16s %8s %14s %14s %8s\n", "statement", "orders", "raw us", "qlkb us", "ratio");
    for (const int size : Sizes)
        for (int s = 0; s < statementCount; ++s) {
            const std::string suffix = std::to_string(size) + "/" + Statements[s].name + "/" +
                                       std::to_string(size) + "/" + std::to_string(s);
            const auto raw = reporter.nanos.find("raw/" + suffix);
            const auto ours = reporter.nanos.find("qlkb/" + suffix);
            if (raw != reporter.nanos.end() && ours != reporter.nanos.end())
                std::printf("%-16s %8d %14.2f %14.2f %8.3f\n", Statements[s].name, size, raw->second / 1e3,
                            ours->second / 1e3, ours->second / raw->second);
        }
    std::error_code ec;
    fs::remove_all(workDir, ec);
    return 0;
}
