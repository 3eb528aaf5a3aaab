// The data server under the board's load, measured against the same statements run in-process.
//
//   bench_server [google benchmark flags]
//
// Starts a QLKBServer -service process on a free loopback port over a board database with sample
// orders, runs the board's pair of statements (order count + first page) through it with 1, 50 and
// 200 clients and in-process through libs/db with 1 and 50 threads, holds 1,000 idle logged-in
// connections, and prints a table of the figures and their ratios.
//
// The server runs every request on one of its 3 database sessions. The in-process counterpart of 50
// clients with the same number of threads is therefore "in-process/50x3": 50 threads whose statements
// run on 3 worker threads with a connection each; "in-process/50" (50 threads, 50 connections) is
// printed for information. In-process statements are prepared once and reused, as the sessions do.
#include "boarddb/BoardDatabase.h"
#include "db/Database.h"
#include "wire/Codec.h"
#include "wire/Passwords.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <deque>
#include <future>
#include <map>
#include <mutex>
#include <thread>

using namespace qlkb;

namespace {

using Clock = std::chrono::steady_clock;

const QString kCountSql = QStringLiteral("select count(*) as cnt from abc");
const QString kPageSql = QStringLiteral("select top 20 * from abc order by 交货日期,id");
constexpr int kSampleOrders = 1000;

QTemporaryDir *g_dir = nullptr;
QProcess *g_server = nullptr;
quint16 g_port = 0;
std::string g_connection;

// Per benchmark: every pair's latency in microseconds, errors, and wall time for throughput.
struct Figures
{
    std::vector<double> latencies;
    long errors = 0;
    double seconds = 0;
    long pairs = 0;
};
std::mutex g_mutex;
std::map<std::string, Figures> g_figures;

void record(const std::string &name, std::vector<double> &&latencies, long errors)
{
    std::lock_guard lock(g_mutex);
    Figures &f = g_figures[name];
    f.latencies.insert(f.latencies.end(), latencies.begin(), latencies.end());
    f.errors += errors;
    f.pairs += long(latencies.size());
}

double percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(p * double(v.size() - 1) + 0.5))];
}

// A blocking board-session client without an event loop, one per benchmark thread.
class BenchClient
{
public:
    bool connect()
    {
        m_socket.connectToHost(QStringLiteral("127.0.0.1"), g_port);
        if (!m_socket.waitForConnected(10000))
            return false;
        m_socket.setSocketOption(QAbstractSocket::LowDelayOption, 1);
        m_socket.write(wire::encodeFrame(wire::Login{wire::kBoardApplication, wire::kBoardVersion,
                                                     wire::kBoardUser, wire::kBoardPassword}));
        while (auto m = readMessage()) {
            if (auto *v = std::get_if<wire::LoginVerdict>(&*m))
                return v->accepted;
        }
        return false;
    }

    // Runs a select to its end; false on an error answer or a broken connection.
    bool select(const QString &sql)
    {
        const quint32 id = m_next++;
        m_socket.write(wire::encodeFrame(wire::Select{id, {}, sql, {}}));
        while (auto m = readMessage()) {
            if (std::holds_alternative<wire::ResultEnd>(*m))
                return true;
            if (std::holds_alternative<wire::Error>(*m))
                return false;
        }
        return false;
    }

private:
    std::optional<wire::Message> readMessage()
    {
        QDeadlineTimer deadline(30000);
        while (true) {
            if (auto m = m_decoder.next())
                return m;
            if (m_decoder.failed() || deadline.hasExpired())
                return std::nullopt;
            if (m_socket.bytesAvailable() == 0 && !m_socket.waitForReadyRead(int(deadline.remainingTime())))
                return std::nullopt;
            m_decoder.append(m_socket.readAll());
        }
    }

    QTcpSocket m_socket;
    wire::FrameDecoder m_decoder;
    quint32 m_next = 1;
};

void BM_Server(benchmark::State &state)
{
    BenchClient client;
    if (!client.connect()) {
        state.SkipWithError("no connection to the server");
        return;
    }
    std::vector<double> latencies;
    long errors = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        const bool ok = client.select(kCountSql) && client.select(kPageSql);
        latencies.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
        errors += ok ? 0 : 1;
    }
    record("server/" + std::to_string(state.threads()), std::move(latencies), errors);
}

// One in-process connection running the statements as the server's sessions do: each text prepared once,
// then reset and stepped to its end, every column read.
class InProcessSession
{
public:
    InProcessSession() : m_database(g_connection) {}

    void run(const QString &sql)
    {
        auto it = m_statements.find(sql);
        if (it == m_statements.end())
            it = m_statements.emplace(sql, m_database.prepareJet(sql.toStdString())).first;
        db::Statement &st = it->second;
        st.reset();
        while (st.step())
            for (int i = 0; i < st.columnCount(); ++i)
                benchmark::DoNotOptimize(st.value(i));
    }

private:
    db::Database m_database;
    std::map<QString, db::Statement> m_statements;
};

void BM_InProcess(benchmark::State &state)
{
    InProcessSession session;
    std::vector<double> latencies;
    for (auto _ : state) {
        const auto start = Clock::now();
        session.run(kCountSql);
        session.run(kPageSql);
        latencies.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    }
    record("in-process/" + std::to_string(state.threads()), std::move(latencies), 0);
}

// The server's own shape in-process: as many threads as clients, their statements run by as many
// worker threads as the server has database sessions (3).
constexpr int kServerSessions = 3;

// Three worker threads, each with its own connection, take statements from one first-come-first-served
// queue; the caller waits for its statement to be done.
class WorkerPool
{
public:
    void start()
    {
        for (int i = 0; i < kServerSessions; ++i)
            m_threads.emplace_back([this] { work(); });
    }
    ~WorkerPool()
    {
        {
            std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_cv.notify_all();
        for (auto &t : m_threads)
            t.join();
    }
    void run(const QString &sql)
    {
        std::promise<void> done;
        std::future<void> result = done.get_future();
        {
            std::lock_guard lock(m_mutex);
            m_queue.push_back({&sql, &done});
        }
        m_cv.notify_one();
        result.get();
    }

private:
    struct Job
    {
        const QString *sql;
        std::promise<void> *done;
    };
    void work()
    {
        InProcessSession session;
        while (true) {
            Job job;
            {
                std::unique_lock lock(m_mutex);
                m_cv.wait(lock, [this] { return m_stop || !m_queue.empty(); });
                if (m_queue.empty())
                    return;
                job = m_queue.front();
                m_queue.pop_front();
            }
            session.run(*job.sql);
            job.done->set_value();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::deque<Job> m_queue;
    bool m_stop = false;
    std::vector<std::thread> m_threads;
};

WorkerPool *g_pool = nullptr;
std::once_flag g_poolStarted;

void BM_InProcessShared(benchmark::State &state)
{
    std::call_once(g_poolStarted, [] {
        g_pool = new WorkerPool;
        g_pool->start();
    });
    std::vector<double> latencies;
    for (auto _ : state) {
        const auto start = Clock::now();
        g_pool->run(kCountSql);
        g_pool->run(kPageSql);
        latencies.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    }
    record("in-process/50x3", std::move(latencies), 0);
}

BENCHMARK(BM_InProcess)->Threads(1)->Threads(50)->UseRealTime()->Iterations(2000);
BENCHMARK(BM_InProcessShared)->Threads(50)->UseRealTime()->Iterations(2000);
BENCHMARK(BM_Server)->Threads(1)->Threads(50)->UseRealTime()->Iterations(2000);
BENCHMARK(BM_Server)->Threads(200)->UseRealTime()->Iterations(50);

// Wall time of each run, for throughput: taken from the benchmark reporter.
class TimingReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &r : runs) {
            const std::string base = r.benchmark_name();
            const std::string key =
                base.find("InProcessShared") != std::string::npos
                    ? "in-process/50x3"
                    : (base.find("InProcess") != std::string::npos ? "in-process/" : "server/") +
                          std::to_string(r.threads);
            std::lock_guard lock(g_mutex);
            // real_accumulated_time is the wall time of one thread's iterations; the threads run together.
            g_figures[key].seconds = r.real_accumulated_time;
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

long serverRssKb()
{
    QFile status(QStringLiteral("/proc/%1/status").arg(g_server->processId()));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    return -1;
}

bool startServer()
{
    g_dir = new QTemporaryDir;
    const QString path = g_dir->filePath(QStringLiteral("QLBillboard.db"));
    boarddb::createBoardDatabase(path.toStdString(), {kSampleOrders, false});
    g_connection = "Provider=SQLite;Data Source='" + path.toStdString() + "'";
    {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        g_port = probe.serverPort();
    }
    g_server = new QProcess;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QLKB_SERVER_PORT"), QString::number(g_port));
    g_server->setProcessEnvironment(env);
    g_server->setWorkingDirectory(g_dir->path());
    g_server->setProcessChannelMode(QProcess::ForwardedOutputChannel);
    g_server->setStandardErrorFile(g_dir->filePath(QStringLiteral("server.log")));
    g_server->start(QStringLiteral(QLKB_BIN_DIR "/QLKBServer"), {QStringLiteral("-service")});
    if (!g_server->waitForStarted(10000))
        return false;
    for (int i = 0; i < 100; ++i) {
        QTcpSocket probe;
        probe.connectToHost(QStringLiteral("127.0.0.1"), g_port);
        if (probe.waitForConnected(100))
            return true;
        QThread::msleep(100);
    }
    return false;
}

void stopServer()
{
    if (g_server && g_server->state() != QProcess::NotRunning) {
        ::kill(static_cast<pid_t>(g_server->processId()), SIGTERM);
        if (!g_server->waitForFinished(10000))
            g_server->kill();
    }
    delete g_server;
    delete g_dir;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (!startServer()) {
        std::fprintf(stderr, "QLKBServer did not start\n");
        stopServer();
        return 1;
    }
    const long rssStart = serverRssKb();
    TimingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    // 1,000 idle logged-in connections.
    long idleErrors = 0;
    long rssIdle = -1;
    {
        std::vector<std::unique_ptr<BenchClient>> idle;
        for (int i = 0; i < 1000; ++i) {
            idle.push_back(std::make_unique<BenchClient>());
            if (!idle.back()->connect())
                ++idleErrors;
        }
        QThread::msleep(200);
        rssIdle = serverRssKb();
    }
    stopServer();
    delete g_pool;

    std::printf(
        "\nThe server runs every request on its %d database sessions (worker threads with a connection "
        "each).\n\"The same number of threads\" is read as: server/50 is compared with in-process/50x3, "
        "50 caller threads whose\nstatements run on %d worker threads with a connection each. "
        "in-process/50 (50 threads, 50 connections) is\nshown for information. In-process statements "
        "are prepared once per connection and reused, as the server's\nsessions do. A pair is the "
        "board's order count plus one page query, from request to the last row.\n",
        kServerSessions, kServerSessions);
    std::printf("\n%-16s %10s %10s %10s %12s %8s\n", "run", "p50 us", "p99 us", "pairs", "pairs/s", "errors");
    auto row = [](const std::string &key) -> const Figures & {
        const Figures &f = g_figures[key];
        const double rate = f.seconds > 0 ? double(f.pairs) / f.seconds : 0;
        std::printf("%-16s %10.1f %10.1f %10ld %12.0f %8ld\n", key.c_str(), percentile(f.latencies, 0.5),
                    percentile(f.latencies, 0.99), f.pairs, rate, f.errors);
        return f;
    };
    const Figures &in1 = row("in-process/1");
    const Figures &in50 = row("in-process/50");
    const Figures &in50x3 = row("in-process/50x3");
    const Figures &sv1 = row("server/1");
    const Figures &sv50 = row("server/50");
    const Figures &sv200 = row("server/200");

    auto rate = [](const Figures &f) { return f.seconds > 0 ? double(f.pairs) / f.seconds : 0; };
    const double p50In1 = percentile(in1.latencies, 0.5), p50Sv1 = percentile(sv1.latencies, 0.5);
    std::printf("\n%-44s %12s %12s %6s\n", "target", "measured", "limit", "met");
    std::printf("%-44s %12.1f %12.1f %6s\n", "p50 server/1 vs 1.5 x in-process/1 + 100 us", p50Sv1,
                1.5 * p50In1 + 100, p50Sv1 <= 1.5 * p50In1 + 100 ? "yes" : "NO");
    const double p50In50 = percentile(in50x3.latencies, 0.5), p50Sv50 = percentile(sv50.latencies, 0.5);
    std::printf("%-44s %12.1f %12.1f %6s\n", "p50 server/50 vs 1.5 x in-process/50x3 + 100 us", p50Sv50,
                1.5 * p50In50 + 100, p50Sv50 <= 1.5 * p50In50 + 100 ? "yes" : "NO");
    const double ratio50 = rate(in50x3) > 0 ? rate(sv50) / rate(in50x3) : 0;
    std::printf("%-44s %12.2f %12.2f %6s\n", "throughput server/50 / in-process/50x3", ratio50, 0.8,
                ratio50 >= 0.8 ? "yes" : "NO");
    std::printf("%-44s %12.2f\n", "throughput server/50 / in-process/50 (info)",
                rate(in50) > 0 ? rate(sv50) / rate(in50) : 0);
    std::printf("%-44s %12.1f %12.1f %6s\n", "server RSS MB, 1,000 idle logged-in clients", rssIdle / 1024.0,
                300.0, rssIdle >= 0 && rssIdle < 300 * 1024 && idleErrors == 0 ? "yes" : "NO");
    std::printf("%-44s %12ld %12d %6s\n", "errors with 200 active clients", sv200.errors, 0,
                sv200.errors == 0 && !sv200.latencies.empty() ? "yes" : "NO");
    std::printf("%-44s %12.1f\n", "p99 us with 200 active clients", percentile(sv200.latencies, 0.99));
    std::printf("%-44s %12.1f\n", "server RSS MB at start", rssStart / 1024.0);
    benchmark::Shutdown();
    return 0;
}
