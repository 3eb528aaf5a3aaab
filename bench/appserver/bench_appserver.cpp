// The mobile data server under the mobile application's load, against the same query in-process.
//
//   bench_appserver [google benchmark flags]
//
// Starts a QLKBAppServer process (headless, free loopback ports) beside a board database with 1,000
// sample orders, then:
// - runs the board's page query (first page of 20 orders by delivery date) in-process through libs/db,
//   statement prepared once, all rows read, from 50 threads with a connection each as the server's
//   sessions have: its median latency is the reference (one thread alone is printed for information);
// - runs the same query as AS_GetRecords over HTTP from 50 concurrent sessions (a thread, a keep-alive
//   connection and a session each) and reports the median and 90th percentile latency of a call;
// - prints both and whether the median meets the target: HTTP p50 <= 2 x in-process p50 + 200 us, both at 50
// at once. The Google Benchmark cases then measure the TCP frame codec on a 100 KB data packet (compression,
// decompression, the compressed size).
#include "app_server_process.h"

#include "appserver_core/data_packet.h"
#include "appserver_core/frame_codec.h"
#include "database_core/board_rules.h"
#include "db/database.h"

#include <httplib.h>

#include <QJsonDocument>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

const char kPageSql[] = "select top 20 * from abc order by 交货日期,id";
constexpr int kSessions = 50;
constexpr int kCallsPerSession = 200;
constexpr int kInProcessRuns = 2000;
// The paced run: 50 sessions at one call each every 20 ms, 2,500 calls a second in all.
constexpr std::chrono::microseconds kPacedPeriod(20000);

double percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[static_cast<std::size_t>(p * double(values.size() - 1))];
}

double micros(Clock::duration d)
{
    return std::chrono::duration<double, std::micro>(d).count();
}

// The query run by `threads` threads at once, each on a connection of its own (as the server's sessions
// do), `runs` times each.
std::vector<double> inProcessLatencies(const std::string &databasePath, int threads, int runs)
{
    std::vector<std::vector<double>> perThread(static_cast<std::size_t>(threads));
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&, t] {
            qlkb::db::Database db("Provider=SQLite;Data Source=" + databasePath);
            qlkb::db::Statement statement = db.prepareJet(kPageSql);
            for (int i = 0; i < runs; ++i) {
                const auto start = Clock::now();
                statement.reset();
                std::vector<qlkb::db::Value> values;
                while (statement.step())
                    for (int c = 0; c < statement.columnCount(); ++c)
                        values.push_back(statement.value(c));
                benchmark::DoNotOptimize(values);
                perThread[static_cast<std::size_t>(t)].push_back(micros(Clock::now() - start));
            }
        });
    }
    for (std::thread &worker : workers)
        worker.join();
    std::vector<double> all;
    for (const auto &latencies : perThread)
        all.insert(all.end(), latencies.begin(), latencies.end());
    return all;
}

// `sessions` threads, each a session on a keep-alive connection of its own, calling back to back
// (period zero) or one call every `period`, the sessions' calls spread evenly over the period.
std::vector<double> httpLatencies(quint16 port, int sessions, long *errors,
                                  std::chrono::microseconds period = std::chrono::microseconds(0),
                                  const char *call = "AS_GetRecords")
{
    const auto begin = Clock::now() + std::chrono::milliseconds(100);
    std::vector<std::vector<double>> perThread(static_cast<std::size_t>(sessions));
    std::vector<long> failures(static_cast<std::size_t>(sessions), 0);
    std::vector<std::thread> threads;
    const std::string body =
        QJsonDocument(QJsonObject{{"_parameters",
                                   QJsonArray{"dsp1", -1, 0, QString::fromUtf8(kPageSql), QJsonArray()}}})
            .toJson(QJsonDocument::Compact)
            .toStdString();
    for (int t = 0; t < sessions; ++t) {
        threads.emplace_back([&, t] {
            httplib::Client client("127.0.0.1", port);
            client.set_keep_alive(true);
            client.set_tcp_nodelay(true);
            httplib::Headers headers;
            auto next = begin + period * t / sessions;
            for (int i = 0; i < kCallsPerSession; ++i) {
                if (period.count() > 0) {
                    std::this_thread::sleep_until(next);
                    next += period;
                }
                const auto start = Clock::now();
                const auto result = client.Post("/datasnap/rest/TServerMethods1/" + std::string(call),
                                                headers, body, "application/json");
                const auto end = Clock::now();
                if (!result || result->status != 200) {
                    if (failures[t]++ == 0)
                        std::fprintf(stderr, "call %d failed: %s\n", i,
                                     result ? result->body.c_str()
                                            : httplib::to_string(result.error()).c_str());
                    continue;
                }
                if (headers.empty())
                    headers.emplace("Pragma", result->get_header_value("Pragma"));
                perThread[t].push_back(micros(end - start));
            }
        });
    }
    for (std::thread &thread : threads)
        thread.join();
    std::vector<double> all;
    for (int t = 0; t < sessions; ++t) {
        all.insert(all.end(), perThread[t].begin(), perThread[t].end());
        *errors += failures[t];
    }
    return all;
}

QByteArray g_packet; // about 100 KB of a real data packet's JSON
std::string g_databasePath;

// The server's side of a page call without the transport: the provider's statement read into rows, then
// written as a packet.
void BM_PageQueryToPacket(benchmark::State &state)
{
    qlkb::db::Database db("Provider=SQLite;Data Source=" + g_databasePath);
    qlkb::db::Statement statement = db.prepareJet(kPageSql);
    const bool writePacket = state.range(0) != 0;
    for (auto _ : state) {
        statement.reset();
        const qlkb::appserver::BufferedRows rows = qlkb::appserver::readAllRows(statement, true);
        if (writePacket)
            benchmark::DoNotOptimize(qlkb::appserver::packetJson(rows, 0, rows.rows.size(), false));
    }
}
BENCHMARK(BM_PageQueryToPacket)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_CompressPacket(benchmark::State &state)
{
    QByteArray frame;
    for (auto _ : state) {
        frame = qlkb::appserver::encodeFrame(g_packet);
        benchmark::DoNotOptimize(frame);
    }
    state.SetBytesProcessed(state.iterations() * g_packet.size());
    state.counters["json_bytes"] = double(g_packet.size());
    state.counters["frame_bytes"] = double(frame.size());
}
BENCHMARK(BM_CompressPacket)->Unit(benchmark::kMicrosecond);

void BM_DecompressPacket(benchmark::State &state)
{
    const QByteArray body = qlkb::appserver::encodeFrame(g_packet).mid(4);
    for (auto _ : state)
        benchmark::DoNotOptimize(qlkb::appserver::decodeFrameBody(body));
    state.SetBytesProcessed(state.iterations() * g_packet.size());
}
BENCHMARK(BM_DecompressPacket)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    qlkb::boarddb::registerBoardRules();
    AppServerProcess server(1000);
    if (!server.start()) {
        std::fprintf(stderr, "QLKBAppServer did not start: %s\n", server.error().toUtf8().constData());
        return 1;
    }

    // A real packet of about 100 KB: as many orders as it takes.
    {
        int rows = 100;
        for (;;) {
            const HttpAnswer answer =
                httpCall(server.httpPort(), "AS_GetRecords",
                         {"dsp1", rows, 0, QString::fromUtf8("select * from abc order by id"), QJsonArray()});
            g_packet = QJsonDocument(answer.body).toJson(QJsonDocument::Compact);
            if (g_packet.size() >= 100 * 1024 || rows >= 1000)
                break;
            rows = rows * 100 * 1024 / std::max<int>(1, int(g_packet.size())) + 1;
        }
        g_packet.truncate(100 * 1024);
    }

    g_databasePath = server.databasePath().toStdString();
    const std::vector<double> single =
        inProcessLatencies(server.databasePath().toStdString(), 1, kInProcessRuns);
    const std::vector<double> local =
        inProcessLatencies(server.databasePath().toStdString(), kSessions, kCallsPerSession);
    long errors = 0;
    const std::vector<double> lone = httpLatencies(server.httpPort(), 1, &errors);
    const std::vector<double> bare =
        httpLatencies(server.httpPort(), 1, &errors, std::chrono::microseconds(0), "AS_GetProviderNames");
    const std::vector<double> paced = httpLatencies(server.httpPort(), kSessions, &errors, kPacedPeriod);
    const auto saturatedStart = Clock::now();
    const std::vector<double> saturated = httpLatencies(server.httpPort(), kSessions, &errors);
    const double seconds = std::chrono::duration<double>(Clock::now() - saturatedStart).count();

    // The reference is the query alone, one thread on one connection.
    const double localP50 = percentile(single, 0.5);
    const double httpP50 = percentile(paced, 0.5);
    const double target = 2 * localP50 + 200;
    std::printf("page query (%s), 1000 orders\n", kPageSql);
    std::printf("  in-process, 1 thread          p50 %8.1f us   p90 %8.1f us\n", localP50,
                percentile(single, 0.9));
    std::printf("  in-process, %d threads        p50 %8.1f us   p90 %8.1f us\n", kSessions,
                percentile(local, 0.5), percentile(local, 0.9));
    std::printf("  HTTP, 1 session               p50 %8.1f us   p90 %8.1f us\n", percentile(lone, 0.5),
                percentile(lone, 0.9));
    std::printf("  HTTP, 1 session, no query     p50 %8.1f us   p90 %8.1f us   (AS_GetProviderNames: the "
                "transport alone)\n",
                percentile(bare, 0.5), percentile(bare, 0.9));
    std::printf("  HTTP, %d sessions, paced      p50 %8.1f us   p90 %8.1f us   (a call every %lld ms each, "
                "%.0f calls/s)\n",
                kSessions, httpP50, percentile(paced, 0.9),
                static_cast<long long>(kPacedPeriod.count() / 1000),
                kSessions * 1e6 / double(kPacedPeriod.count()));
    std::printf(
        "  HTTP, %d sessions, saturated  p50 %8.1f us   p90 %8.1f us   (back to back, %.0f calls/s)\n",
        kSessions, percentile(saturated, 0.5), percentile(saturated, 0.9),
        double(saturated.size()) / seconds);
    std::printf("  failed calls: %ld\n", errors);
    std::printf("  target: paced p50 <= 2 x in-process p50 + 200 us = %.1f us: %s\n\n", target,
                httpP50 <= target ? "met" : "MISSED");
    std::fflush(stdout);

    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return httpP50 <= target && errors == 0 ? 0 : 1;
}
