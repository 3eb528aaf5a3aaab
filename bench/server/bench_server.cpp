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
//
// A shared machine's speed drifts over seconds, so every compared pair of runs is made in several
// rounds, each in-process run right before its server run; the targets use the median round.
#include "boarddb/board_database.h"
#include "db/database.h"
#include "net/board_session.h"
#include "server_process.h"
#include "test_support/programs.h"

#include <QCoreApplication>
#include <QProcess>
#include <QSemaphore>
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

// Per run: every pair's latency in microseconds, errors, and wall time for throughput.
struct Figures
{
    std::vector<double> latencies;
    long errors = 0;
    Clock::time_point start = Clock::time_point::max();
    Clock::time_point end = Clock::time_point::min();

    long pairs() const { return long(latencies.size()); }
    double seconds() const { return std::chrono::duration<double>(end - start).count(); }
    double rate() const { return pairs() > 0 ? double(pairs()) / seconds() : 0; }
};
std::mutex g_mutex;
// Run name -> its figures in each round.
std::map<std::string, std::map<int, Figures>> g_figures;

// Adds what one thread of a run measured between `start` and `end`.
void record(const std::string &name, int round, std::vector<double> &&latencies, long errors,
            Clock::time_point start, Clock::time_point end)
{
    std::lock_guard lock(g_mutex);
    Figures &f = g_figures[name][round];
    f.latencies.insert(f.latencies.end(), latencies.begin(), latencies.end());
    f.errors += errors;
    f.start = std::min(f.start, start);
    f.end = std::max(f.end, end);
}

// All rounds of a run together.
Figures pooled(const std::string &name)
{
    Figures all;
    for (const auto &[round, f] : g_figures[name]) {
        all.latencies.insert(all.latencies.end(), f.latencies.begin(), f.latencies.end());
        all.errors += f.errors;
    }
    return all;
}

double percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(p * double(v.size() - 1) + 0.5))];
}

// One board's client session running pairs back to back, asynchronously, as the board's screens do:
// the count, then on its answer the page, then the next pair. Lives on the thread that creates it.
class PairRunner : public QObject
{
public:
    explicit PairRunner(std::function<void()> done = {}) : m_done(std::move(done))
    {
        QObject::connect(&m_session, &net::BoardSession::replyReady, this,
                         [this](const net::Reply &r) { onReply(r); });
    }

    bool connectAndLogin()
    {
        m_session.connectToServer(QStringLiteral("127.0.0.1"), g_port, 10000);
        return m_session.waitForLogin(10000);
    }

    void start(int pairs)
    {
        m_pairs = pairs;
        sendCount();
    }

    std::vector<double> latencies;
    long errors = 0;

private:
    void sendCount()
    {
        m_pairOk = true;
        m_start = Clock::now();
        m_countId = m_session.select(kCountSql);
    }

    void onReply(const net::Reply &r)
    {
        m_pairOk = m_pairOk && r.ok;
        if (r.requestId == m_countId) {
            m_pageId = m_session.select(kPageSql);
            return;
        }
        if (r.requestId != m_pageId)
            return;
        latencies.push_back(std::chrono::duration<double, std::micro>(Clock::now() - m_start).count());
        errors += m_pairOk ? 0 : 1;
        if (int(latencies.size()) < m_pairs)
            sendCount();
        else if (m_done)
            m_done();
    }

    net::BoardSession m_session;
    std::function<void()> m_done;
    int m_pairs = 0;
    quint32 m_countId = 0;
    quint32 m_pageId = 0;
    bool m_pairOk = true;
    Clock::time_point m_start;
};

// The boards of a load run: `clients` sessions spread over a few client threads, each thread's event
// loop serving its share of sessions as a load generator does (a thread per session would spend the
// machine's time switching between clients that in a factory run on machines of their own).
constexpr int kClientThreads = 4;

struct LoadResult
{
    std::vector<double> latencies;
    long errors = 0;
    Clock::time_point start, end;
    bool connected = true;
};

LoadResult runLoad(int clients, int pairsPerClient)
{
    const int threadCount = std::min(clients, kClientThreads);
    std::vector<std::unique_ptr<QThread>> threads;
    std::vector<std::unique_ptr<QObject>> contexts; // one per thread, lives there until the run ends
    std::vector<std::vector<PairRunner *>> runners(size_t(threadCount), std::vector<PairRunner *>{});
    QSemaphore finished;
    LoadResult result;
    for (int t = 0; t < threadCount; ++t) {
        threads.push_back(std::make_unique<QThread>());
        threads.back()->start();
        contexts.push_back(std::make_unique<QObject>());
        contexts.back()->moveToThread(threads.back().get());
    }
    for (int t = 0; t < threadCount; ++t) {
        const int share = clients / threadCount + (t < clients % threadCount ? 1 : 0);
        QMetaObject::invokeMethod(
            contexts[size_t(t)].get(),
            [&, t, share] {
                for (int i = 0; i < share; ++i) {
                    auto *r = new PairRunner([&finished] { finished.release(); });
                    result.connected = r->connectAndLogin() && result.connected;
                    runners[size_t(t)].push_back(r);
                }
            },
            Qt::BlockingQueuedConnection);
    }
    result.start = Clock::now();
    for (int t = 0; t < threadCount; ++t)
        QMetaObject::invokeMethod(contexts[size_t(t)].get(), [&, t] {
            for (PairRunner *r : runners[size_t(t)])
                r->start(pairsPerClient);
        });
    // Every pair has the session's own request time limit, so this ends.
    finished.acquire(clients);
    result.end = Clock::now();
    for (int t = 0; t < threadCount; ++t) {
        QMetaObject::invokeMethod(
            contexts[size_t(t)].get(),
            [&, t] {
                for (PairRunner *r : runners[size_t(t)]) {
                    result.latencies.insert(result.latencies.end(), r->latencies.begin(), r->latencies.end());
                    result.errors += r->errors;
                    delete r;
                }
                contexts[size_t(t)]->moveToThread(QCoreApplication::instance()->thread());
            },
            Qt::BlockingQueuedConnection);
        threads[size_t(t)]->quit();
        threads[size_t(t)]->wait();
    }
    return result;
}

// args: clients, pairs per client.
void BM_Server(benchmark::State &state, int round)
{
    const int clients = int(state.range(0));
    LoadResult load;
    for (auto _ : state) {
        load = runLoad(clients, int(state.range(1)));
        state.SetIterationTime(std::chrono::duration<double>(load.end - load.start).count());
    }
    if (!load.connected)
        state.SkipWithError("no connection to the server");
    record("server/" + std::to_string(clients), round, std::move(load.latencies), load.errors, load.start,
           load.end);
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

void BM_InProcess(benchmark::State &state, int round)
{
    InProcessSession session;
    std::vector<double> latencies;
    const auto begin = Clock::now();
    for (auto _ : state) {
        const auto start = Clock::now();
        session.run(kCountSql);
        session.run(kPageSql);
        latencies.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    }
    record("in-process/" + std::to_string(state.threads()), round, std::move(latencies), 0, begin,
           Clock::now());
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

void BM_InProcessShared(benchmark::State &state, int round)
{
    std::call_once(g_poolStarted, [] {
        g_pool = new WorkerPool;
        g_pool->start();
    });
    std::vector<double> latencies;
    const auto begin = Clock::now();
    for (auto _ : state) {
        const auto start = Clock::now();
        g_pool->run(kCountSql);
        g_pool->run(kPageSql);
        latencies.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    }
    record("in-process/50x3", round, std::move(latencies), 0, begin, Clock::now());
}

constexpr int kRounds = 5;

// Each round: the single-client pair, then the 50-client pair, in-process first. Then the runs shown for
// information and the 200-client run.
void registerRuns()
{
    for (int round = 0; round < kRounds; ++round) {
        const std::string suffix = "/round:" + std::to_string(round);
        benchmark::RegisterBenchmark(("in-process/1" + suffix).c_str(), BM_InProcess, round)
            ->Iterations(2000)
            ->UseRealTime();
        benchmark::RegisterBenchmark(("server/1" + suffix).c_str(), BM_Server, round)
            ->Args({1, 2000})
            ->Iterations(1)
            ->UseManualTime();
        benchmark::RegisterBenchmark(("in-process/50x3" + suffix).c_str(), BM_InProcessShared, round)
            ->Threads(50)
            ->Iterations(1000)
            ->UseRealTime();
        benchmark::RegisterBenchmark(("server/50" + suffix).c_str(), BM_Server, round)
            ->Args({50, 1000})
            ->Iterations(1)
            ->UseManualTime();
    }
    benchmark::RegisterBenchmark("in-process/50", BM_InProcess, 0)
        ->Threads(50)
        ->Iterations(1000)
        ->UseRealTime();
    benchmark::RegisterBenchmark("server/200", BM_Server, 0)->Args({200, 50})->Iterations(1)->UseManualTime();
}

long serverRssKb()
{
    return residentKb(g_server->processId());
}

bool startServer()
{
    g_dir = new QTemporaryDir;
    const QString path = g_dir->filePath(QStringLiteral("QLBillboard.db"));
    boarddb::createBoardDatabase(path.toStdString(), {kSampleOrders, false});
    g_connection = "Provider=SQLite;Data Source='" + path.toStdString() + "'";
    g_port = freeLoopbackPort();
    g_server = new QProcess;
    endWithThisProcess(*g_server);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QLKB_SERVER_PORT"), QString::number(g_port));
    g_server->setProcessEnvironment(env);
    g_server->setWorkingDirectory(g_dir->path());
    g_server->setProcessChannelMode(QProcess::ForwardedOutputChannel);
    g_server->setStandardErrorFile(g_dir->filePath(QStringLiteral("server.log")));
    g_server->start(test::programPath(QStringLiteral("QLKBServer")), {QStringLiteral("-service")});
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

// The round whose value is the median of the rounds' values.
template <typename Fn> int medianRound(const std::string &name, Fn value)
{
    std::vector<std::pair<double, int>> rounds;
    for (const auto &[round, f] : g_figures[name])
        rounds.emplace_back(value(round), round);
    if (rounds.empty())
        return -1;
    std::sort(rounds.begin(), rounds.end());
    return rounds[rounds.size() / 2].second;
}

void printRun(const std::string &name, const Figures &f)
{
    std::printf("%-24s %10.1f %10.1f %10ld %12.0f %8ld\n", name.c_str(), percentile(f.latencies, 0.5),
                percentile(f.latencies, 0.99), f.pairs(), f.rate(), f.errors);
}

void printTarget(const std::string &name, double measured, double limit, bool met)
{
    std::printf("%-48s %12.2f %12.2f %6s\n", name.c_str(), measured, limit, met ? "yes" : "NO");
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
    registerRuns();
    benchmark::RunSpecifiedBenchmarks();
    const long rssAfterRuns = serverRssKb();

    // 1,000 idle logged-in connections.
    long idleErrors = 0;
    long rssIdle = -1;
    {
        std::vector<std::unique_ptr<PairRunner>> idle;
        for (int i = 0; i < 1000; ++i) {
            idle.push_back(std::make_unique<PairRunner>());
            if (!idle.back()->connectAndLogin())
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
        "board's order count plus one page query, from request to the last row.\nThe clients are the "
        "board's own client sessions, driven by %d client threads.\n",
        kServerSessions, kServerSessions, kClientThreads);
    std::printf("\n%-24s %10s %10s %10s %12s %8s\n", "run", "p50 us", "p99 us", "pairs", "pairs/s", "errors");
    for (const auto &[name, rounds] : g_figures)
        for (const auto &[round, f] : rounds)
            printRun(rounds.size() > 1 ? name + " round " + std::to_string(round) : name, f);

    auto p50 = [](const std::string &name, int round) {
        return percentile(g_figures[name][round].latencies, 0.5);
    };
    auto rate = [](const std::string &name, int round) { return g_figures[name][round].rate(); };
    std::printf("\n%d rounds; each target is shown for its median round.\n", kRounds);
    std::printf("%-48s %12s %12s %6s\n", "target", "measured", "limit", "met");
    for (const std::string clients : {"1", "50"}) {
        const std::string server = "server/" + clients;
        const std::string inProcess = clients == "1" ? "in-process/1" : "in-process/50x3";
        const int r = medianRound(
            server, [&](int round) { return p50(server, round) - (1.5 * p50(inProcess, round) + 100); });
        const double limit = 1.5 * p50(inProcess, r) + 100;
        printTarget("p50 us " + server + " vs 1.5 x " + inProcess + " + 100", p50(server, r), limit,
                    r >= 0 && p50(server, r) <= limit);
    }
    auto throughput = [&](int round) {
        const double base = rate("in-process/50x3", round);
        return base > 0 ? rate("server/50", round) / base : 0;
    };
    const int r = medianRound("server/50", throughput);
    printTarget("throughput server/50 / in-process/50x3", throughput(r), 0.8, throughput(r) >= 0.8);
    const double in50 = g_figures["in-process/50"][0].rate();
    std::printf("%-48s %12.2f\n", "throughput server/50 / in-process/50 (info)",
                in50 > 0 ? rate("server/50", r) / in50 : 0);
    printTarget("server RSS MB, 1,000 idle logged-in clients", rssIdle / 1024.0, 300.0,
                rssIdle >= 0 && rssIdle < 300 * 1024 && idleErrors == 0);
    const Figures sv200 = pooled("server/200");
    printTarget("errors with 200 active clients", double(sv200.errors), 0,
                sv200.errors == 0 && sv200.pairs() > 0);
    std::printf("%-48s %12.1f\n", "p99 us with 200 active clients", percentile(sv200.latencies, 0.99));
    std::printf("%-48s %12.1f\n", "server RSS MB at start", rssStart / 1024.0);
    std::printf("%-48s %12.1f\n", "server RSS MB after every run above", rssAfterRuns / 1024.0);
    benchmark::Shutdown();
    return 0;
}
