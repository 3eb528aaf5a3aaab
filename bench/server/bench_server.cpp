// The data server under the board's load, measured against the same statements run in-process.
//
//   bench_server [--idle_boards=N] [--rounds=R] [google benchmark flags]
//
// Starts a QLKBServer -service process on a free loopback port over a board database with sample
// orders and runs the board's pair of statements (order count + first page) through it with 1, 50 and
// 200 clients (lightweight clients written from docs/PROTOCOL.md, on epoll), and in-process through libs/db
// with one thread and with three threads (the server's three database sessions) running the pairs flat out.
// It also logs in N idle boards (default 5,000) and runs the single client's pairs again while they are
// connected, then lets them go.
//
// For every run it prints latency, pairs per second and CPU time per pair: the server process's CPU time
// (user + system, from /proc) for server runs, the running threads' CPU time for in-process runs.
//
// A shared machine's speed drifts over seconds, so the runs are made in interleaved rounds (each
// in-process run right before the server runs it is compared with) and every target is computed per
// round; the table shows the median round's value and the spread (lowest .. highest) over the rounds.
#include "database_core/board_database.h"
#include "db/database.h"
#include "process/descriptor_limit.h"
#include "server_process.h"
#include "test_support/programs.h"
#include "wire/codec.h"
#include "wire/passwords.h"
#include "wire/vocabulary.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <deque>
#include <future>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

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
int g_idleBoards = 5000;
int g_rounds = 5;

// Per run: every pair's latency in microseconds, errors, wall time for throughput and CPU time.
struct Figures
{
    std::vector<double> latencies;
    long errors = 0;
    Clock::time_point start = Clock::time_point::max();
    Clock::time_point end = Clock::time_point::min();
    double cpuSeconds = 0;

    long pairs() const { return long(latencies.size()); }
    double seconds() const { return std::chrono::duration<double>(end - start).count(); }
    double rate() const { return pairs() > 0 ? double(pairs()) / seconds() : 0; }
    double cpuMicrosPerPair() const { return pairs() > 0 ? cpuSeconds * 1e6 / double(pairs()) : 0; }
};
std::mutex g_mutex;
// Run name -> its figures in each round.
std::map<std::string, std::map<int, Figures>> g_figures;
// Figures of a round that count no pairs (logins, memory): name -> round -> value.
std::map<std::string, std::map<int, double>> g_values;

// Adds what one thread of a run measured between `start` and `end`.
void record(const std::string &name, int round, std::vector<double> &&latencies, long errors,
            Clock::time_point start, Clock::time_point end, double cpuSeconds)
{
    std::lock_guard lock(g_mutex);
    Figures &f = g_figures[name][round];
    f.latencies.insert(f.latencies.end(), latencies.begin(), latencies.end());
    f.errors += errors;
    f.start = std::min(f.start, start);
    f.end = std::max(f.end, end);
    f.cpuSeconds += cpuSeconds;
}

double percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(p * double(v.size() - 1) + 0.5))];
}

double threadCpuSeconds()
{
    timespec t{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// User + system CPU time of a process so far (the clock ticks of /proc/<pid>/stat).
double processCpuSeconds(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray text = stat.readAll();
    // The command name in parentheses may hold spaces: the fields are counted from after it, where
    // field 3 (the state) comes first; utime and stime are fields 14 and 15.
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return 0;
    return double(fields[11].toLongLong() + fields[12].toLongLong()) / double(::sysconf(_SC_CLK_TCK));
}

qint64 serverPid()
{
    return g_server ? g_server->processId() : 0;
}

// The boards of a load run are clients written from docs/PROTOCOL.md, not the board's own client
// session: a load generator must cost little next to the server it measures. Each board runs pairs back
// to back, as the board's screens do: the count, then on its last answer frame the page, then the next
// pair. `clients` boards are spread over a few client threads, each waiting on its boards with epoll.
constexpr int kClientThreads = 2;

struct LoadResult
{
    std::vector<double> latencies;
    long errors = 0;
    Clock::time_point start, end;
    bool connected = true;
};

int logInBoard(); // defined with the idle boards

struct LoadBoard
{
    int fd = -1;
    QByteArray received;
    bool onPage = false; // the count is answered, the page is asked
    bool pairOk = true;
    int pairsDone = 0;
    Clock::time_point pairStart;
};

// Frame types (docs/PROTOCOL.md section 4) that end the answer to a select.
constexpr quint8 kErrorType = 0x84;
constexpr quint8 kResultEndType = 0x92;

// The frame that starts at `offset` of what a client received, when all of it is there.
struct ReceivedFrame
{
    qsizetype bytes = 0; // length prefix included
    quint8 type = 0;
};
std::optional<ReceivedFrame> frameAt(const QByteArray &received, qsizetype offset)
{
    if (received.size() - offset < 6)
        return std::nullopt;
    const auto *p = reinterpret_cast<const uchar *>(received.constData() + offset);
    const qsizetype bytes =
        4 + qsizetype((quint32(p[0]) << 24) | (quint32(p[1]) << 16) | (quint32(p[2]) << 8) | p[3]);
    if (received.size() - offset < bytes)
        return std::nullopt;
    return ReceivedFrame{bytes, p[5]};
}

// A connection to `port` on loopback that sends without delay; -1 when it cannot be made.
int connectLoopback(quint16 port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool sendAll(int fd, const QByteArray &bytes)
{
    qsizetype sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = ::send(fd, bytes.constData() + sent, size_t(bytes.size() - sent), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno == EAGAIN) {
            pollfd p{fd, POLLOUT, 0};
            ::poll(&p, 1, 1000);
            continue;
        }
        if (n <= 0)
            return false;
        sent += n;
    }
    return true;
}

// Runs the boards of one client thread until each has done its pairs (or lost its connection).
void driveBoards(std::vector<LoadBoard> &boards, int pairs, std::vector<double> &latencies, long &errors)
{
    const QByteArray count = wire::encodeFrame(wire::Select{1, {}, kCountSql, {}});
    const QByteArray page = wire::encodeFrame(wire::Select{2, {}, kPageSql, {}});
    const int epoll = ::epoll_create1(EPOLL_CLOEXEC);
    int running = 0;
    for (size_t i = 0; i < boards.size(); ++i) {
        epoll_event event{};
        event.events = EPOLLIN;
        event.data.u64 = i;
        ::epoll_ctl(epoll, EPOLL_CTL_ADD, boards[i].fd, &event);
        boards[i].pairStart = Clock::now();
        if (pairs > 0 && sendAll(boards[i].fd, count))
            ++running;
        else
            ++errors;
    }
    std::vector<epoll_event> events(boards.size());
    char buffer[64 * 1024];
    while (running > 0) {
        const int n = ::epoll_wait(epoll, events.data(), int(events.size()), 30000);
        if (n <= 0) {
            if (n < 0 && errno == EINTR)
                continue;
            errors += running; // nothing for 30 s: the rest counts as failed
            break;
        }
        for (int e = 0; e < n; ++e) {
            LoadBoard &b = boards[size_t(events[size_t(e)].data.u64)];
            const ssize_t got = ::recv(b.fd, buffer, sizeof buffer, 0);
            if (got <= 0) {
                ::epoll_ctl(epoll, EPOLL_CTL_DEL, b.fd, nullptr);
                ++errors;
                --running;
                continue;
            }
            b.received.append(buffer, qsizetype(got));
            qsizetype offset = 0;
            while (const std::optional<ReceivedFrame> frame = frameAt(b.received, offset)) {
                const quint8 type = frame->type;
                offset += frame->bytes;
                if (type != kErrorType && type != kResultEndType)
                    continue;
                b.pairOk = b.pairOk && type == kResultEndType;
                if (!b.onPage) {
                    b.onPage = true;
                    sendAll(b.fd, page);
                    continue;
                }
                latencies.push_back(
                    std::chrono::duration<double, std::micro>(Clock::now() - b.pairStart).count());
                errors += b.pairOk ? 0 : 1;
                b.onPage = false;
                b.pairOk = true;
                if (++b.pairsDone < pairs) {
                    b.pairStart = Clock::now();
                    sendAll(b.fd, count);
                } else {
                    --running;
                }
            }
            b.received.remove(0, offset);
        }
    }
    ::close(epoll);
}

LoadResult runLoad(int clients, int pairsPerClient)
{
    LoadResult result;
    const int threadCount = std::min(clients, kClientThreads);
    std::vector<std::vector<LoadBoard>> shares(size_t(threadCount), std::vector<LoadBoard>{});
    for (int i = 0; i < clients; ++i) {
        LoadBoard board;
        board.fd = logInBoard();
        if (board.fd < 0) {
            result.connected = false;
            continue;
        }
        shares[size_t(i % threadCount)].push_back(std::move(board));
    }
    std::vector<std::vector<double>> latencies(size_t(threadCount), std::vector<double>{});
    std::vector<long> errors(size_t(threadCount), 0);
    std::vector<std::thread> threads;
    result.start = Clock::now();
    for (int t = 0; t < threadCount; ++t)
        threads.emplace_back([&, t] {
            driveBoards(shares[size_t(t)], pairsPerClient, latencies[size_t(t)], errors[size_t(t)]);
        });
    for (std::thread &t : threads)
        t.join();
    result.end = Clock::now();
    for (int t = 0; t < threadCount; ++t) {
        result.latencies.insert(result.latencies.end(), latencies[size_t(t)].begin(),
                                latencies[size_t(t)].end());
        result.errors += errors[size_t(t)];
        for (const LoadBoard &b : shares[size_t(t)])
            ::close(b.fd);
    }
    return result;
}

// args: clients, pairs per client.
void BM_Server(benchmark::State &state, const std::string &name, int round)
{
    const int clients = int(state.range(0));
    LoadResult load;
    double cpu = 0;
    for (auto _ : state) {
        const double cpuBefore = processCpuSeconds(serverPid());
        load = runLoad(clients, int(state.range(1)));
        cpu = processCpuSeconds(serverPid()) - cpuBefore;
        state.SetIterationTime(std::chrono::duration<double>(load.end - load.start).count());
    }
    if (!load.connected)
        state.SkipWithError("no connection to the server");
    record(name, round, std::move(load.latencies), load.errors, load.start, load.end, cpu);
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
    const double cpuBefore = threadCpuSeconds();
    const auto begin = Clock::now();
    for (auto _ : state) {
        const auto start = Clock::now();
        session.run(kCountSql);
        session.run(kPageSql);
        latencies.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    }
    record("in-process/" + std::to_string(state.threads()), round, std::move(latencies), 0, begin,
           Clock::now(), threadCpuSeconds() - cpuBefore);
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
    record("in-process/50x3", round, std::move(latencies), 0, begin, Clock::now(), 0);
}

// ------------------------------------------------------------------------------------------ loopback floor

// Sends `request` on a logged-in board connection and returns the bytes of the answer up to its end frame.
QByteArray answerOf(int fd, const QByteArray &request)
{
    QByteArray answer;
    if (!sendAll(fd, request))
        return answer;
    char buffer[64 * 1024];
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 10000) <= 0)
            return {};
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0)
            return {};
        answer.append(buffer, qsizetype(n));
        qsizetype offset = 0;
        while (const std::optional<ReceivedFrame> frame = frameAt(answer, offset)) {
            offset += frame->bytes;
            if (frame->type == kResultEndType || frame->type == kErrorType)
                return offset == answer.size() ? answer : QByteArray();
        }
    }
}

// What any server on this machine pays for the board's pair over loopback, the floor of server/1: a
// thread reads each request frame, runs its statement in-process as the sessions do and writes back the
// data server's own answer to it (its bytes recorded once); no protocol work, queue or hand-off between
// threads. Its distance to in-process/1 is the price of two round trips on this machine (the wake-ups of
// the sleeping threads on both sides), which no server avoids.
class LoopbackFloor
{
public:
    ~LoopbackFloor()
    {
        if (m_listener >= 0)
            ::close(m_listener);
    }

    // Records the data server's answers and listens; false when either fails.
    bool start()
    {
        const int board = logInBoard();
        if (board < 0)
            return false;
        m_countAnswer = answerOf(board, m_count);
        m_pageAnswer = answerOf(board, m_page);
        ::close(board);
        m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (m_countAnswer.isEmpty() || m_pageAnswer.isEmpty() || m_listener < 0 ||
            ::bind(m_listener, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
            ::listen(m_listener, 4) != 0 ||
            ::getsockname(m_listener, reinterpret_cast<sockaddr *>(&address), &size) != 0)
            return false;
        m_port = ntohs(address.sin_port);
        return true;
    }

    // Connects a client and serves it on a thread of its own until it closes; the future gives the
    // serving thread's CPU seconds. -1 when the connection fails.
    int connect(std::future<double> &serverCpu)
    {
        const int fd = connectLoopback(m_port);
        if (fd < 0)
            return -1;
        const int peer = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        const int on = 1;
        ::setsockopt(peer, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        serverCpu = std::async(std::launch::async, [this, peer] { return serve(peer); });
        return fd;
    }

private:
    double serve(int fd)
    {
        InProcessSession session;
        const double cpuBefore = threadCpuSeconds();
        QByteArray received;
        char buffer[4096];
        for (;;) {
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0)
                break;
            received.append(buffer, qsizetype(n));
            for (;;) {
                const bool count = received.startsWith(m_count);
                if (!count && !received.startsWith(m_page))
                    break;
                session.run(count ? kCountSql : kPageSql);
                sendAll(fd, count ? m_countAnswer : m_pageAnswer);
                received.remove(0, (count ? m_count : m_page).size());
            }
        }
        ::close(fd);
        return threadCpuSeconds() - cpuBefore;
    }

    const QByteArray m_count = wire::encodeFrame(wire::Select{1, {}, kCountSql, {}});
    const QByteArray m_page = wire::encodeFrame(wire::Select{2, {}, kPageSql, {}});
    QByteArray m_countAnswer, m_pageAnswer;
    int m_listener = -1;
    quint16 m_port = 0;
};

LoopbackFloor *g_floor = nullptr;

void BM_Floor(benchmark::State &state, int round)
{
    std::vector<LoadBoard> boards(1);
    std::vector<double> latencies;
    long errors = 0;
    double cpu = 0;
    Clock::time_point start, end;
    for (auto _ : state) {
        std::future<double> serverCpu;
        boards[0].fd = g_floor->connect(serverCpu);
        if (boards[0].fd < 0) {
            state.SkipWithError("no connection to the loopback floor");
            return;
        }
        start = Clock::now();
        driveBoards(boards, int(state.range(0)), latencies, errors);
        end = Clock::now();
        ::close(boards[0].fd);
        cpu = serverCpu.get();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    }
    record("floor/1", round, std::move(latencies), errors, start, end, cpu);
}

// ------------------------------------------------------------------------------------------ idle boards

// Connects a board and logs it in with blocking calls; the connected descriptor, or -1.
int logInBoard()
{
    const int fd = connectLoopback(g_port);
    if (fd < 0)
        return -1;
    const QByteArray login = wire::encodeFrame(
        wire::Login{QString::fromLatin1(wire::kBoardApplication), QString::fromLatin1(wire::kBoardVersion),
                    QString::fromLatin1(wire::kBoardUser), QString::fromLatin1(wire::kBoardPassword)});
    if (::send(fd, login.constData(), size_t(login.size()), MSG_NOSIGNAL) != login.size()) {
        ::close(fd);
        return -1;
    }
    wire::FrameDecoder decoder;
    char buffer[4096];
    const auto deadline = Clock::now() + std::chrono::seconds(30);
    while (Clock::now() < deadline) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 1000) <= 0)
            continue;
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0)
            break;
        decoder.append(QByteArray(buffer, qsizetype(n)));
        while (std::optional<wire::Message> m = decoder.next())
            if (const auto *verdict = std::get_if<wire::LoginVerdict>(&*m)) {
                if (verdict->accepted)
                    return fd;
                ::close(fd);
                return -1;
            }
    }
    ::close(fd);
    return -1;
}

std::vector<int> g_idle;          // descriptors of the idle boards logged in now
int g_descriptorsWithoutIdle = 0; // the server's open descriptors before they logged in

int serverDescriptors()
{
    return int(
        QDir(QStringLiteral("/proc/%1/fd").arg(serverPid())).entryList(QDir::Files | QDir::System).size());
}

// Logs the idle boards in from a few threads; records the seconds that took and the server's memory.
void BM_IdleLogin(benchmark::State &state, int round)
{
    constexpr int kThreads = 4;
    std::atomic<long> failed{0};
    double seconds = 0;
    for (auto _ : state) {
        g_descriptorsWithoutIdle = serverDescriptors();
        std::vector<std::vector<int>> shares(kThreads);
        const auto start = Clock::now();
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t)
            threads.emplace_back([&, t] {
                for (int i = t; i < g_idleBoards; i += kThreads) {
                    const int fd = logInBoard();
                    if (fd < 0)
                        ++failed;
                    else
                        shares[size_t(t)].push_back(fd);
                }
            });
        for (std::thread &t : threads)
            t.join();
        seconds = std::chrono::duration<double>(Clock::now() - start).count();
        state.SetIterationTime(seconds);
        for (const std::vector<int> &share : shares)
            g_idle.insert(g_idle.end(), share.begin(), share.end());
    }
    QThread::msleep(200);
    g_values["idle login s"][round] = seconds;
    g_values["idle login failures"][round] = double(failed.load());
    g_values["server RSS MB with idle boards"][round] = double(residentKb(serverPid())) / 1024.0;
    if (failed.load() > 0)
        state.SkipWithError("idle boards not logged in");
}

// Closes the idle boards and waits until the server has let their connections go.
void BM_IdleDrop(benchmark::State &state)
{
    for (auto _ : state) {
        for (int fd : g_idle)
            ::close(fd);
        g_idle.clear();
        const auto deadline = Clock::now() + std::chrono::seconds(60);
        while (serverDescriptors() > g_descriptorsWithoutIdle + 10 && Clock::now() < deadline)
            QThread::msleep(20);
    }
}

// Each round: the single client without and then with the idle boards, each in-process run right before
// the server runs it is compared with. The 50-thread shape of the old comparison is shown once, for
// information.
void registerRuns()
{
    for (int round = 0; round < g_rounds; ++round) {
        const std::string suffix = "/round:" + std::to_string(round);
        benchmark::RegisterBenchmark(("in-process/1" + suffix).c_str(), BM_InProcess, round)
            ->Iterations(2000)
            ->UseRealTime();
        benchmark::RegisterBenchmark(("server/1" + suffix).c_str(), BM_Server, "server/1", round)
            ->Args({1, 2000})
            ->Iterations(1)
            ->UseManualTime();
        if (g_floor)
            benchmark::RegisterBenchmark(("floor/1" + suffix).c_str(), BM_Floor, round)
                ->Args({2000})
                ->Iterations(1)
                ->UseManualTime();
        if (g_idleBoards > 0) {
            benchmark::RegisterBenchmark(("idle-login" + suffix).c_str(), BM_IdleLogin, round)
                ->Iterations(1)
                ->UseManualTime();
            benchmark::RegisterBenchmark(("server/1+idle" + suffix).c_str(), BM_Server, "server/1+idle",
                                         round)
                ->Args({1, 2000})
                ->Iterations(1)
                ->UseManualTime();
            benchmark::RegisterBenchmark(("idle-drop" + suffix).c_str(), BM_IdleDrop)->Iterations(1);
        }
        benchmark::RegisterBenchmark(("in-process/3" + suffix).c_str(), BM_InProcess, round)
            ->Threads(3)
            ->Iterations(6000)
            ->UseRealTime();
        benchmark::RegisterBenchmark(("server/50" + suffix).c_str(), BM_Server, "server/50", round)
            ->Args({50, 400})
            ->Iterations(1)
            ->UseManualTime();
        benchmark::RegisterBenchmark(("server/200" + suffix).c_str(), BM_Server, "server/200", round)
            ->Args({200, 100})
            ->Iterations(1)
            ->UseManualTime();
    }
    benchmark::RegisterBenchmark("in-process/50x3", BM_InProcessShared, 0)
        ->Threads(50)
        ->Iterations(400)
        ->UseRealTime();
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

struct Spread
{
    double median = 0, low = 0, high = 0;
    bool any = false;
};

// Median and range of a figure over the rounds that have it.
Spread spreadOf(const std::vector<double> &values)
{
    Spread s;
    if (values.empty())
        return s;
    std::vector<double> v = values;
    std::sort(v.begin(), v.end());
    s.median = v[v.size() / 2];
    s.low = v.front();
    s.high = v.back();
    s.any = true;
    return s;
}

// A figure of each round in which every named run has figures.
template <typename Fn> std::vector<double> perRound(const std::vector<std::string> &names, Fn value)
{
    std::vector<double> out;
    for (int round = 0; round < g_rounds; ++round) {
        bool complete = true;
        for (const std::string &n : names)
            complete = complete && g_figures[n].count(round) && g_figures[n][round].pairs() > 0;
        if (complete)
            out.push_back(value(round));
    }
    return out;
}

std::vector<double> valuePerRound(const std::string &name)
{
    std::vector<double> out;
    for (const auto &[round, v] : g_values[name])
        out.push_back(v);
    return out;
}

void printSpread(const std::string &name, const Spread &s, const char *format)
{
    char median[32], low[32], high[32];
    std::snprintf(median, sizeof median, format, s.median);
    std::snprintf(low, sizeof low, format, s.low);
    std::snprintf(high, sizeof high, format, s.high);
    std::printf("  %-14s %10s  (%s .. %s)\n", name.c_str(), median, low, high);
}

// A figure of the table without a target.
void printFigure(const std::string &name, const Spread &s)
{
    std::printf("%-52s %10.2f  (%8.2f .. %8.2f)\n", name.c_str(), s.median, s.low, s.high);
}

void printTarget(const std::string &name, const Spread &s, const char *op, double limit, bool met)
{
    std::printf("%-52s %10.2f  (%8.2f .. %8.2f)  %s %8.2f  %s\n", name.c_str(), s.median, s.low, s.high, op,
                limit, s.any && met ? "yes" : "NO");
}

} // namespace

int main(int argc, char **argv)
{
    // Our own flags first; the rest go to Google Benchmark.
    std::vector<char *> rest;
    for (int i = 0; i < argc; ++i) {
        if (std::strncmp(argv[i], "--idle_boards=", 14) == 0)
            g_idleBoards = std::max(0, std::atoi(argv[i] + 14));
        else if (std::strncmp(argv[i], "--rounds=", 9) == 0)
            g_rounds = std::max(1, std::atoi(argv[i] + 9));
        else
            rest.push_back(argv[i]);
    }
    int restCount = int(rest.size());
    process::raiseDescriptorLimit(); // the idle boards' descriptors; the server inherits the limit too
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&restCount, rest.data());
    if (!startServer()) {
        std::fprintf(stderr, "QLKBServer did not start\n");
        stopServer();
        return 1;
    }
    const long rssStart = residentKb(serverPid());
    g_floor = new LoopbackFloor;
    if (!g_floor->start()) {
        std::fprintf(stderr, "the loopback floor could not be set up; floor/1 is left out\n");
        delete g_floor;
        g_floor = nullptr;
    }
    registerRuns();
    benchmark::RunSpecifiedBenchmarks();
    const long rssAfterRuns = residentKb(serverPid());
    stopServer();
    delete g_pool;
    delete g_floor;

    std::printf(
        "\nA pair is the board's order count plus one page query, from request to the last row. The "
        "server runs\nevery request on its 3 database sessions; in-process/3 is three threads with a "
        "connection each running\nthe pairs flat out, in-process/1 one such thread. The clients are "
        "written from the protocol, on epoll,\ndriven by %d client threads. CPU is the server process's "
        "user + system time (server runs) or\nthe running threads' (in-process runs), per pair. "
        "server/1+idle runs while %d idle boards are logged in. floor/1 is\nthe loopback floor: "
        "one thread runs each request in-process and writes the server's answer bytes back.\nMedian over %d "
        "rounds "
        "(lowest .. highest).\n",
        kClientThreads, g_idleBoards, g_rounds);
    for (const auto &entry : g_figures) {
        const std::string &name = entry.first; // named, not bound: the lambdas below capture it
        const auto &rounds = entry.second;
        std::printf("\n%s\n", name.c_str());
        const std::vector<std::string> names{name};
        printSpread(
            "p50 us",
            spreadOf(perRound(names, [&](int r) { return percentile(g_figures[name][r].latencies, 0.5); })),
            "%.1f");
        printSpread(
            "p99 us",
            spreadOf(perRound(names, [&](int r) { return percentile(g_figures[name][r].latencies, 0.99); })),
            "%.1f");
        printSpread("pairs/s", spreadOf(perRound(names, [&](int r) { return g_figures[name][r].rate(); })),
                    "%.0f");
        const Spread cpu =
            spreadOf(perRound(names, [&](int r) { return g_figures[name][r].cpuMicrosPerPair(); }));
        if (cpu.high > 0) // not measured for the 50-thread shape
            printSpread("CPU us/pair", cpu, "%.1f");
        long errors = 0;
        for (const auto &[round, f] : rounds)
            errors += f.errors;
        std::printf("  %-14s %10ld\n", "errors", errors);
    }

    auto p50 = [](const std::string &name, int r) { return percentile(g_figures[name][r].latencies, 0.5); };
    auto rate = [](const std::string &name, int r) { return g_figures[name][r].rate(); };
    auto cpu = [](const std::string &name, int r) { return g_figures[name][r].cpuMicrosPerPair(); };

    std::printf("\n%-52s %10s  %22s  %11s  %s\n", "target (per round)", "median", "spread", "limit", "met");
    const Spread idleRatio = spreadOf(perRound(
        {"server/1", "server/1+idle"}, [&](int r) { return p50("server/1+idle", r) / p50("server/1", r); }));
    printTarget("p50 server/1 with idle boards / without", idleRatio, "<=", 1.3, idleRatio.median <= 1.3);
    const Spread login = spreadOf(valuePerRound("idle login s"));
    printTarget("seconds to log in the idle boards", login, "<", 2.0, login.median < 2.0);
    const Spread rss = spreadOf(valuePerRound("server RSS MB with idle boards"));
    printTarget("server RSS MB with the idle boards logged in", rss, "<", 150, rss.median < 150);
    const Spread cpu1 = spreadOf(perRound(
        {"server/1", "in-process/1"}, [&](int r) { return cpu("server/1", r) / cpu("in-process/1", r); }));
    printTarget("CPU per pair server/1 / in-process/1", cpu1, "<=", 2.5, cpu1.median <= 2.5);
    const Spread cpu50 = spreadOf(perRound(
        {"server/50", "in-process/3"}, [&](int r) { return cpu("server/50", r) / cpu("in-process/3", r); }));
    printTarget("CPU per pair server/50 / in-process/3", cpu50, "<=", 1.5, cpu50.median <= 1.5);
    for (const std::string clients : {"50", "200"}) {
        const std::string server = "server/" + clients;
        const Spread ratio = spreadOf(perRound(
            {server, "in-process/3"}, [&](int r) { return rate(server, r) / rate("in-process/3", r); }));
        printTarget("pairs/s " + server + " / in-process/3", ratio, ">=", 0.8, ratio.median >= 0.8);
    }
    const Spread over = spreadOf(perRound(
        {"server/1", "in-process/1"}, [&](int r) { return p50("server/1", r) - p50("in-process/1", r); }));
    printTarget("p50 us server/1 - in-process/1", over, "<=", 60, over.median <= 60);
    if (g_floor) {
        std::printf("the loopback floor, for comparison:\n");
        printFigure("p50 us floor/1 - in-process/1",
                    spreadOf(perRound({"floor/1", "in-process/1"},
                                      [&](int r) { return p50("floor/1", r) - p50("in-process/1", r); })));
        printFigure("p50 us server/1 - floor/1", spreadOf(perRound({"server/1", "floor/1"}, [&](int r) {
                        return p50("server/1", r) - p50("floor/1", r);
                    })));
        printFigure("CPU per pair floor/1 / in-process/1",
                    spreadOf(perRound({"floor/1", "in-process/1"},
                                      [&](int r) { return cpu("floor/1", r) / cpu("in-process/1", r); })));
        printFigure("CPU per pair server/1 / floor/1", spreadOf(perRound({"server/1", "floor/1"}, [&](int r) {
                        return cpu("server/1", r) / cpu("floor/1", r);
                    })));
    }
    long errors = 0;
    for (const auto &[name, rounds] : g_figures)
        for (const auto &[round, f] : rounds)
            errors += f.errors;
    std::printf("%-52s %10ld\n", "errors in all runs", errors);
    std::printf("%-52s %10.0f\n", "idle boards not logged in (all rounds)", [] {
        double n = 0;
        for (double v : valuePerRound("idle login failures"))
            n += v;
        return n;
    }());
    std::printf("%-52s %10.1f\n", "server RSS MB at start", rssStart / 1024.0);
    std::printf("%-52s %10.1f\n", "server RSS MB after every run above", rssAfterRuns / 1024.0);
    benchmark::Shutdown();
    return 0;
}
