#include "db/database.h"
#include "test_support/temp_dir.h"
#include "vector_state.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <tuple>

using namespace qlkb::db;
using namespace std::chrono_literals;
using qlkb::test::sqliteConnection;
using qlkb::test::TempDir;

namespace {

DbError openError(const std::string &cs)
{
    DbError err(ErrorKind::Usage, "");
    EXPECT_FALSE(Database::tryOpen(cs, &err).has_value()) << cs;
    return err;
}

} // namespace

TEST(DatabaseOpen, RefusesMissingFilesAndForeignProviders)
{
    TempDir dir;
    const std::string missing = dir.file("missing.db");
    DbError e = openError(sqliteConnection(missing));
    EXPECT_EQ(e.kind(), ErrorKind::FileNotFound);
    EXPECT_NE(e.message().find(missing), std::string::npos) << e.message();
    EXPECT_FALSE(std::filesystem::exists(missing)) << "opening must never create the file";

    e = openError("Provider=Microsoft.Jet.OLEDB.4.0;Data Source='QLBillboard.mdb'");
    EXPECT_EQ(e.kind(), ErrorKind::BadProvider);
    EXPECT_NE(e.message().find("Microsoft.Jet.OLEDB.4.0"), std::string::npos);
    EXPECT_NE(e.message().find("SQLite"), std::string::npos) << e.message();

    EXPECT_EQ(openError("Data Source=x.db").kind(), ErrorKind::BadProvider);
    EXPECT_EQ(openError("Provider=SQLite").kind(), ErrorKind::BadConnectionString);

    const std::string junk = dir.file("junk.db");
    std::ofstream(junk) << std::string(4096, 'x');
    e = openError(sqliteConnection(junk));
    EXPECT_EQ(e.kind(), ErrorKind::Engine);
    EXPECT_NE(e.message().find("not a database"), std::string::npos) << e.message();
}

TEST(DatabaseOpen, OpensInWalModeAndKeepsTheConnectionString)
{
    TempDir dir;
    const std::string file = dir.emptyDatabase();
    Database db(sqliteConnection(file));
    EXPECT_EQ(db.fileName(), file);
    auto st = db.prepare("PRAGMA journal_mode");
    ASSERT_TRUE(st.step());
    EXPECT_EQ(st.value(0).toText(), "wal");
    EXPECT_EQ(db.connectionString().provider(), "SQLite");
}

class DatabaseTest : public ::testing::Test
{
protected:
    TempDir dir;
    Database db{sqliteConnection(dir.emptyDatabase())};

    void SetUp() override
    {
        db.execute("CREATE TABLE t (id INTEGER PRIMARY KEY AUTOINCREMENT, name VARCHAR(20) COLLATE NOCASE, "
                   "amount DECIMAL(18,4), due DATETIME, flag YESNO NOT NULL DEFAULT 0, pic BLOB, note TEXT);"
                   "CREATE VIEW v AS SELECT id, name, amount * 2 AS twice FROM t;");
    }
};

TEST_F(DatabaseTest, RoundTripsEveryValueKindThroughParameters)
{
    auto ins = db.prepare(
        "INSERT INTO t (name, amount, due, flag, pic, note) VALUES (?, :amount, @due, $flag, ?, ?)");
    EXPECT_EQ(ins.parameterCount(), 6);
    EXPECT_EQ(ins.parameterName(1), ":amount");
    ins.bind(0, Value::text("O'Brien 客户"));
    ins.bind("amount", Value::decimal("12.5"));
    ins.bind("@due", Value::dateTime({2026, 12, 12, 8, 0, 0}));
    ins.bind("flag", Value::boolean(true));
    ins.bind(4, Value::bytes({0xFF, 0xD8, 0x00}));
    ins.bind(5, Value::bytes({}));
    EXPECT_EQ(ins.execute(), 1);
    EXPECT_EQ(db.lastInsertId(), 1);

    auto sel =
        db.prepare("SELECT id, name, amount, due, flag, pic, note FROM t WHERE name = 'o''brien 客户'");
    ASSERT_TRUE(sel.step());
    EXPECT_EQ(sel.value(0), Value::integer(1));
    EXPECT_EQ(sel.value(1), Value::text("O'Brien 客户"));
    EXPECT_EQ(sel.value(2), Value::decimal("12.5"));
    EXPECT_EQ(sel.value(3), Value::dateTime({2026, 12, 12, 8, 0, 0}));
    EXPECT_EQ(sel.value(4), Value::integer(-1));
    EXPECT_EQ(sel.value(5), Value::bytes({0xFF, 0xD8, 0x00}));
    EXPECT_EQ(sel.value(6), Value::bytes({})) << "an empty blob is not null";
    EXPECT_FALSE(sel.step());
}

// A prepared statement outlives schema changes: the engine prepares it anew, and its values must follow
// the new columns (here a column turns from text into a decimal and another one is added).
TEST_F(DatabaseTest, ValuesFollowTheColumnsAfterASchemaChange)
{
    db.execute("CREATE TABLE s (a TEXT); INSERT INTO s VALUES ('1.50');");
    auto sel = db.prepare("SELECT * FROM s");
    ASSERT_TRUE(sel.step());
    EXPECT_EQ(sel.value(0), Value::text("1.50"));
    sel.reset();

    db.execute("DROP TABLE s; CREATE TABLE s (a DECIMAL(18,4), b TEXT); INSERT INTO s VALUES (1.5, 'x');");
    ASSERT_TRUE(sel.step());
    ASSERT_EQ(sel.columnCount(), 2);
    EXPECT_EQ(sel.value(0), Value::decimal("1.5"));
    EXPECT_EQ(sel.value(1), Value::text("x"));
}

TEST_F(DatabaseTest, DerivesFieldTypeCodesFromDeclaredTypes)
{
    db.execute("INSERT INTO t (name, amount) VALUES ('a', 1.5)");
    auto st = db.prepare("SELECT * FROM v");
    ASSERT_TRUE(st.step());
    EXPECT_EQ(st.fieldType(0), FieldType::AutoInc);
    EXPECT_EQ(st.fieldType(1), FieldType::WideString);
    EXPECT_EQ(st.fieldSize(1), 20);
    EXPECT_EQ(st.fieldType(2), FieldType::Float) << "computed column: from its value";

    const auto cols = db.columns("t");
    ASSERT_EQ(cols.size(), 7u);
    const FieldType expected[] = {FieldType::AutoInc,  FieldType::WideString, FieldType::BCD,
                                  FieldType::DateTime, FieldType::Boolean,    FieldType::Blob,
                                  FieldType::Memo};
    for (std::size_t i = 0; i < cols.size(); ++i)
        EXPECT_EQ(cols[i].fieldType, expected[i]) << cols[i].name;
    EXPECT_TRUE(cols[0].autoIncrement);
    EXPECT_FALSE(cols[4].nullable);
    EXPECT_EQ(db.tables(), std::vector<std::string>{"t"}) << "sqlite_sequence is the engine's own";
    EXPECT_EQ(db.views(), std::vector<std::string>{"v"});
    EXPECT_THROW(db.columns("nope"), DbError);
}

TEST_F(DatabaseTest, ComputedColumnsTakeTheTypeDeclaredForThemElseTheirValues)
{
    // "one" is declared with two types: the declaration is left out and its values decide.
    db.execute("CREATE VIEW w AS SELECT id, amount * 2 AS twice, name || '!' AS shout, 1 AS one FROM t;"
               "CREATE TABLE column_types (view_name, column_name, declared_type);"
               "INSERT INTO column_types VALUES ('v', 'twice', 'FLOAT'), ('w', 'twice', 'FLOAT'), "
               "('w', 'shout', 'VARCHAR(21)'), ('v', 'one', 'INTEGER'), ('w', 'one', 'TEXT');");
    setComputedColumnTypesQuery("");
    EXPECT_EQ(db.prepare("SELECT twice FROM w").fieldType(0), FieldType::WideString)
        << "without a query no catalog is read";

    setComputedColumnTypesQuery("SELECT column_name, declared_type FROM column_types");
    Database declaring(sqliteConnection(db.fileName()));
    auto empty = declaring.prepare("SELECT twice, shout, one FROM w");
    EXPECT_FALSE(empty.step());
    EXPECT_EQ(empty.fieldType(0), FieldType::Float) << "no row: from the declaration";
    EXPECT_EQ(empty.fieldType(1), FieldType::WideString);
    EXPECT_EQ(empty.fieldSize(1), 21);
    EXPECT_EQ(empty.fieldType(2), FieldType::WideString);

    declaring.execute("INSERT INTO t (name, amount) VALUES ('a', NULL)");
    auto st = declaring.prepare("SELECT twice, one FROM w");
    ASSERT_TRUE(st.step());
    EXPECT_TRUE(st.isNull(0));
    EXPECT_EQ(st.fieldType(0), FieldType::Float) << "a null keeps the declared type";
    EXPECT_EQ(st.fieldType(1), FieldType::Integer) << "ambiguous name: from the value";
    EXPECT_FALSE(st.typedByValue(0));
    EXPECT_TRUE(st.typedByValue(1));

    const auto cols = declaring.columns("w");
    EXPECT_EQ(cols[1].fieldType, FieldType::Float);
    EXPECT_EQ(cols[2].size, 21);

    // A database without the catalog: the query fails and values decide.
    Database plain(sqliteConnection(dir.emptyDatabase("plain.db")));
    plain.execute("CREATE VIEW p AS SELECT 2.5 * 2 AS twice");
    auto computed = plain.prepare("SELECT twice FROM p");
    EXPECT_EQ(computed.fieldType(0), FieldType::WideString) << "before the first row";
    ASSERT_TRUE(computed.step());
    EXPECT_EQ(computed.fieldType(0), FieldType::Float);
    EXPECT_TRUE(computed.typedByValue(0));
    setComputedColumnTypesQuery("");
}

// Callers keep what they derived from a statement's columns while the engine has not prepared it anew.
TEST_F(DatabaseTest, CountsTheNewPreparationsAfterASchemaChange)
{
    db.execute("INSERT INTO t (name) VALUES ('a')");
    auto st = db.prepare("SELECT * FROM t");
    ASSERT_TRUE(st.step());
    const int before = st.preparedAnew();
    const int width = st.columnCount();
    st.reset();
    ASSERT_TRUE(st.step());
    EXPECT_EQ(st.preparedAnew(), before) << "run again, same schema";
    EXPECT_FALSE(st.typedByValue(1)) << "a table column keeps its declaration";

    Database other(sqliteConnection(db.fileName()));
    other.execute("ALTER TABLE t ADD COLUMN extra INTEGER");
    st.reset();
    ASSERT_TRUE(st.step());
    EXPECT_GT(st.preparedAnew(), before);
    EXPECT_EQ(st.columnCount(), width + 1);
}

TEST_F(DatabaseTest, ExecuteCountsOnlyTheRowsThatStatementChanged)
{
    struct Case
    {
        const char *sql;
        std::int64_t rows;
    };
    const Case cases[] = {
        {"INSERT INTO t (name) VALUES ('a'), ('b'), ('c')", 3},
        {"SELECT * FROM t", 0},
        {"CREATE INDEX t_by_name ON t (name)", 0},
        {"UPDATE t SET note = 'x' WHERE name <> 'a'", 2},
        {"DELETE FROM t WHERE name = 'nobody'", 0},
        {"DELETE FROM t", 3},
    };
    for (const auto &c : cases)
        EXPECT_EQ(db.prepare(c.sql).execute(), c.rows) << c.sql;
}

TEST_F(DatabaseTest, ReportsEngineErrorsWithTheEngineText)
{
    DbError err(ErrorKind::Usage, "");
    EXPECT_FALSE(db.tryPrepare("SELECT * FROM nowhere", &err));
    EXPECT_EQ(err.kind(), ErrorKind::Engine);
    EXPECT_EQ(err.message(), "no such table: nowhere");
    EXPECT_FALSE(db.tryPrepare("DELETE FROM t; DROP TABLE t", &err)) << "a second statement is refused";
    EXPECT_TRUE(db.tryPrepare("DELETE FROM t ;  ; ", &err));
    EXPECT_FALSE(db.tryPrepare(std::string("SELECT 1\0; DROP TABLE t", 24), &err))
        << "nothing hides behind a NUL";
    EXPECT_FALSE(db.tryExecute(std::string("SELECT 1\0; DROP TABLE t", 24), &err));

    auto st = db.prepare("INSERT INTO t (flag) VALUES (NULL)");
    EXPECT_EQ(st.tryStep(&err), StepResult::Error);
    EXPECT_NE(err.message().find("NOT NULL"), std::string::npos) << err.message();
    EXPECT_THROW(st.bind(3, Value()), DbError);
    EXPECT_THROW(st.bind("nope", Value()), DbError);
}

TEST_F(DatabaseTest, TransactionRollsBackUnlessCommitted)
{
    {
        Transaction tx(db);
        db.execute("INSERT INTO t (name) VALUES ('gone')");
        EXPECT_TRUE(db.inTransaction());
    }
    EXPECT_FALSE(db.inTransaction());
    {
        Transaction tx(db);
        db.execute("INSERT INTO t (name) VALUES ('kept')");
        tx.commit();
        EXPECT_FALSE(tx.isActive());
    }
    auto st = db.prepare("SELECT group_concat(name) FROM t");
    ASSERT_TRUE(st.step());
    EXPECT_EQ(st.value(0).toText(), "kept");
}

TEST(DatabaseSessions, ReadersSeeCommittedRowsWhileAWriterWorksAndWritersWaitThenFail)
{
    TempDir dir;
    const std::string file = dir.emptyDatabase();
    Database writer(sqliteConnection(file) + ";Busy Timeout=200");
    writer.execute("CREATE TABLE t (v INTEGER); INSERT INTO t VALUES (1)");
    Database reader(sqliteConnection(file));
    Database second(sqliteConnection(file) + ";Busy Timeout=200");

    auto sum = [&] {
        auto st = reader.prepare("SELECT sum(v) FROM t");
        st.step();
        return st.value(0).toInteger();
    };
    Transaction tx(writer);
    writer.execute("INSERT INTO t VALUES (10)");
    EXPECT_EQ(sum(), 1) << "a reader is not blocked and sees only committed rows";

    DbError err(ErrorKind::Usage, "");
    EXPECT_FALSE(second.tryExecute("BEGIN IMMEDIATE", &err)) << "one writer at a time";
    EXPECT_EQ(err.kind(), ErrorKind::Engine);
    EXPECT_NE(err.message().find("locked"), std::string::npos) << err.message();

    tx.commit();
    EXPECT_EQ(sum(), 11);
    Transaction next(second);
    second.execute("INSERT INTO t VALUES (100)");
    next.commit();
    EXPECT_EQ(sum(), 111);
}

// Each connection maps the file for its reads, up to a ceiling far above the board's files (1M orders take
// about 640 MB); with a map smaller than the file, reads past its end go through the page cache and a
// count at 1M orders took 2.4 ms instead of 0.45 ms.
TEST(DatabaseSessions, TheMemoryMapCoversLargeFilesAndFollowsAGrowingOne)
{
    TempDir dir;
    const std::string file = dir.emptyDatabase();
    Database writer(sqliteConnection(file));
    writer.execute("CREATE TABLE t (v INTEGER, pad TEXT); INSERT INTO t VALUES (1, '')");
    Database reader(sqliteConnection(file));
    auto mapLimit = reader.prepare("PRAGMA mmap_size");
    ASSERT_TRUE(mapLimit.step());
    EXPECT_GE(mapLimit.value(0).toInteger(), 1LL << 30);

    auto sumAndCount = [&] {
        auto st = reader.prepare("SELECT sum(v), count(*), sum(length(pad)) FROM t");
        st.step();
        return std::tuple(st.value(0).toInteger(), st.value(1).toInteger(), st.value(2).toInteger());
    };
    EXPECT_EQ(sumAndCount(), std::tuple(1, 1, 0));
    // The file grows to many times its size at the reader's first read, and the writes are copied into
    // it: the reader must read the new pages, past the end of what it had mapped.
    writer.execute("WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < 20000) "
                   "INSERT INTO t SELECT x, printf('%0200d', x) FROM n");
    writer.execute("PRAGMA wal_checkpoint(TRUNCATE)");
    EXPECT_GT(std::filesystem::file_size(file), 4u << 20);
    EXPECT_EQ(sumAndCount(), std::tuple(1 + 20000LL * 20001 / 2, 20001, 20000 * 200));
}

namespace {

// Counts to a trillion: minutes of work, unless something ends it.
constexpr const char *EndlessQuery =
    "WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < 1000000000000) "
    "SELECT count(*) FROM n";

// Interrupts the connection's statement once `after` has passed, unless it goes first. A statement that
// the way under test fails to end then ends all the same, with the plain "interrupted", and the test
// fails on that message instead of running for minutes.
class Backstop
{
public:
    Backstop(Database &db, std::chrono::seconds after)
        : m_thread([this, &db, after] {
              std::unique_lock lock(m_mutex);
              if (!m_wake.wait_for(lock, after, [this] { return m_gone; }))
                  db.interrupt();
          })
    {
    }
    ~Backstop()
    {
        {
            const std::lock_guard lock(m_mutex);
            m_gone = true;
        }
        m_wake.notify_one();
        m_thread.join();
    }
    Backstop(const Backstop &) = delete;
    Backstop &operator=(const Backstop &) = delete;

private:
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_gone = false;
    std::thread m_thread; // last: starts once the members it uses are made
};

} // namespace

TEST(DatabaseLimits, TheTimeLimitEndsAStatementThatRunsTooLong)
{
    TempDir dir;
    Database db(sqliteConnection(dir.emptyDatabase()));
    struct Case
    {
        std::chrono::milliseconds limit;
        bool throughExecute;
        const char *message;
    };
    const Case cases[] = {
        {200ms, false, "interrupted: statement time limit of 200 ms exceeded"},
        {1000ms, true, "interrupted: statement time limit of 1 s exceeded"},
    };
    for (const Case &c : cases) {
        db.setStatementTimeLimit(c.limit);
        EXPECT_EQ(db.statementTimeLimit(), c.limit);
        const Backstop backstop(db, 60s);
        const auto start = std::chrono::steady_clock::now();
        DbError err(ErrorKind::Usage, "");
        if (c.throughExecute)
            EXPECT_FALSE(db.tryExecute(EndlessQuery, &err));
        else
            EXPECT_EQ(db.prepare(EndlessQuery).tryStep(&err), StepResult::Error);
        const auto took = std::chrono::steady_clock::now() - start;
        EXPECT_EQ(err.kind(), ErrorKind::Interrupted);
        EXPECT_EQ(err.message(), c.message) << "the time limit, not the backstop, ended the statement";
        // The deadline is taken after `start` on the same monotonic clock: never earlier than the limit.
        EXPECT_GE(took, c.limit);
    }
    // Each statement has its own time: the next one runs.
    auto st = db.prepare("SELECT 42");
    ASSERT_TRUE(st.step());
    EXPECT_EQ(st.value(0).toInteger(), 42);
}

TEST(DatabaseLimits, InterruptFromAnotherThreadEndsTheRunningStatement)
{
    TempDir dir;
    Database db(sqliteConnection(dir.emptyDatabase()));
    db.interrupt(); // nothing runs: no effect on what comes later
    auto quick = db.prepare("SELECT 1");
    ASSERT_TRUE(quick.step());
    quick.reset();

    // The other thread cannot see when the statement has started: it interrupts until the statement ends.
    // Should the interrupt not end it, the time limit does, with a message of its own.
    db.setStatementTimeLimit(60s);
    auto endless = db.prepare(EndlessQuery);
    std::atomic<bool> ended = false;
    std::thread canceller([&] {
        while (!ended) {
            db.interrupt();
            std::this_thread::sleep_for(20ms);
        }
    });
    DbError err(ErrorKind::Usage, "");
    const StepResult result = endless.tryStep(&err);
    ended = true;
    canceller.join();
    EXPECT_EQ(result, StepResult::Error);
    EXPECT_EQ(err.kind(), ErrorKind::Interrupted);
    EXPECT_EQ(err.message(), "interrupted");

    ASSERT_TRUE(quick.step()) << "the connection works on";
    EXPECT_EQ(quick.value(0).toInteger(), 1);
}

namespace {

// Leaves the upper halves of the vector registers in use, as Qt's string hashing does on processors with
// 256-bit AES. The value written is not zero: a processor may keep the state marked unused while the upper
// halves hold zeros (AMD's do after a zeroing idiom such as vpxor). False where this processor cannot be
// made to or cannot tell.
bool dirtyUpperVectorState()
{
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
    if (!__builtin_cpu_supports("avx2"))
        return false;
    asm volatile("vpcmpeqd %%ymm1, %%ymm1, %%ymm1" ::: "xmm1"); // every bit set
    return detail::upperVectorStateInUse();
#else
    return false;
#endif
}

} // namespace

// The engine is compiled for plain x86-64: its SSE instructions run about three times slower while a
// thread's upper vector state is in use (julianday() over 100k rows took 21 ms instead of 7.3 ms in the
// data server's sessions, which inherit that state from the thread that starts them). Every way into the
// engine starts with that state cleared.
TEST_F(DatabaseTest, TheEngineRunsWithTheUpperVectorStateCleared)
{
    if (!dirtyUpperVectorState())
        GTEST_SKIP() << "this processor cannot report whether the upper vector state is in use (XGETBV with "
                        "ECX = 1), or has no 256-bit integer instructions to fill it";
    db.execute("INSERT INTO t (name, due) VALUES ('a', '2026-12-12 00:00:00')");
    struct Case
    {
        const char *what;
        std::function<void()> run;
    };
    std::optional<Statement> prepared;
    const Case cases[] = {
        {"prepare", [&] { prepared.emplace(db.prepare("SELECT julianday(due) FROM t")); }},
        {"step", [&] { EXPECT_TRUE(prepared->step()); }},
        {"execute", [&] { db.execute("UPDATE t SET due = datetime(due, '+1 day')"); }},
        {"prepareJet", [&] { prepared.emplace(db.prepareJet("SELECT [name] FROM t")); }},
    };
    for (const Case &c : cases) {
        ASSERT_TRUE(dirtyUpperVectorState());
        c.run();
        EXPECT_FALSE(detail::upperVectorStateInUse()) << c.what;
    }
}
