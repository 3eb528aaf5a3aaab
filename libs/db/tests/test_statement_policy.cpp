#include "db/database.h"
#include "test_support/temp_dir.h"

#include <gtest/gtest.h>

using namespace qlkb::db;
using qlkb::test::sqliteConnection;
using qlkb::test::TempDir;

namespace {

// A connection to a small database: a table with rows, an index, a view and a trigger.
class StatementPolicyTest : public ::testing::Test
{
protected:
    TempDir dir;
    Database db{sqliteConnection(dir.emptyDatabase())};

    // The trigger writes to log on every update of t, so the allowed UPDATE also runs a trigger
    // under the policy. The two rows take ids 1 and 2, so a later id > 2 picks only rows a test
    // inserted.
    void SetUp() override
    {
        db.execute(
            "CREATE TABLE t (id INTEGER PRIMARY KEY, name TEXT, due DATETIME);"
            "CREATE TABLE log (t_id INTEGER REFERENCES t (id), what TEXT);"
            "CREATE INDEX t_by_name ON t (name);"
            "CREATE VIEW v AS SELECT t.id, t.name, count(log.what) AS entries FROM t "
            "LEFT JOIN log ON log.t_id = t.id GROUP BY t.id;"
            "CREATE TRIGGER t_logged AFTER UPDATE ON t BEGIN INSERT INTO log VALUES (NEW.id, 'u'); END;"
            "INSERT INTO t VALUES (1, 'a', '2026-12-01 08:00:00'), (2, 'b', '2026-12-24 12:00:00');");
    }

    // The text of the first column of the first row.
    std::string text(const std::string &sql)
    {
        auto st = db.prepare(sql);
        // A statement with no row gives empty text, the same as an empty value.
        return st.step() ? st.value(0).toText() : "";
    }

    // The whole schema, temp schema included, as one text.
    std::string schema()
    {
        // Ordering by the name column makes the text stable, so a before and after dump compare
        // equal only when no object in main or temp was added, removed or changed.
        return text("SELECT group_concat(type || ' ' || name || ' ' || coalesce(sql, ''), ';') FROM "
                    "(SELECT * FROM sqlite_schema UNION ALL SELECT * FROM temp.sqlite_schema ORDER BY 2)");
    }
};

// Prepares and runs sql; the error it ended with (kind Usage "" when it ran).
DbError errorOf(Database &db, const std::string &sql)
{
    // Preparing and executing inside one try catches a refusal at either step. The Usage error
    // with an empty message stands for success, so callers compare message() against empty text.
    try {
        db.prepare(sql).execute();
    } catch (const DbError &e) {
        return e;
    }
    return DbError(ErrorKind::Usage, "");
}

// A statement and the exact message its refusal must carry.
struct Refusal
{
    std::string sql;
    std::string message;
};

// What a guarded connection refuses whatever its switch for schema changes.
std::vector<Refusal> alwaysRefused(const TempDir &dir)
{
    // A real second file to attach, placed in the test's own directory. copy.db is never created,
    // so a later existence check shows whether VACUUM INTO wrote anything.
    const std::string other = dir.emptyDatabase("other.db");
    return {
        {"ATTACH '" + other + "' AS other", "refused: ATTACH"},
        {"ATTACH ':memory:' AS scratch", "refused: ATTACH"},
        {"DETACH other", "refused: DETACH"},
        {"VACUUM INTO '" + dir.file("copy.db") + "'", "refused: VACUUM INTO"},
        {"/* maintenance */ vacuum main INTO '" + dir.file("copy.db") + "'", "refused: VACUUM INTO"},
        {"VACUUM", "refused: VACUUM"},
        {"BEGIN", "refused: BEGIN (transactions are opened with TransactionBegin)"},
        {"begin immediate transaction", "refused: BEGIN (transactions are opened with TransactionBegin)"},
        {"COMMIT", "refused: COMMIT (transactions are ended with TransactionEnd)"},
        {"END TRANSACTION", "refused: COMMIT (transactions are ended with TransactionEnd)"},
        {"ROLLBACK", "refused: ROLLBACK (transactions are ended with TransactionEnd)"},
        {"SAVEPOINT x", "refused: SAVEPOINT"},
        {"RELEASE x", "refused: RELEASE"},
        {"ROLLBACK TO x", "refused: ROLLBACK TO"},
        {"PRAGMA writable_schema = ON", "refused: PRAGMA writable_schema"},
        {"PRAGMA Writable_Schema", "refused: PRAGMA writable_schema"},
        {"PRAGMA query_only = 1", "refused: PRAGMA query_only"},
        {"PRAGMA locking_mode = EXCLUSIVE", "refused: PRAGMA locking_mode"},
        {"PRAGMA temp_store = FILE", "refused: PRAGMA temp_store"},
        {"PRAGMA busy_timeout = 0", "refused: PRAGMA busy_timeout"},
        {"PRAGMA optimize", "refused: PRAGMA optimize"},
        {"SELECT * FROM pragma_database_list", "refused: PRAGMA database_list"},
        {"PRAGMA synchronous = OFF", "refused: PRAGMA synchronous with a value"},
        {"PRAGMA main.journal_mode = DELETE", "refused: PRAGMA journal_mode with a value"},
        {"PRAGMA foreign_keys = OFF", "refused: PRAGMA foreign_keys with a value"},
        {"PRAGMA user_version = 7", "refused: PRAGMA user_version with a value"},
        {"PRAGMA cache_size = 1", "refused: PRAGMA cache_size with a value"},
    };
}

// Refused under Guarded and run under GuardedWithSchemaChanges. The TEMPORARY spelling is reported
// as TEMP in the message.
const std::vector<Refusal> SchemaChanges = {
    {"CREATE TABLE u (a)", "refused: CREATE TABLE"},
    {"CREATE TABLE IF NOT EXISTS t (a)", "refused: CREATE TABLE"},
    {"CREATE INDEX t_by_due ON t (due)", "refused: CREATE INDEX"},
    {"CREATE VIEW w AS SELECT 1", "refused: CREATE VIEW"},
    {"CREATE TRIGGER t_gone AFTER INSERT ON t BEGIN DELETE FROM t; END", "refused: CREATE TRIGGER"},
    {"CREATE TEMP TABLE scratch (a)", "refused: CREATE TEMP TABLE"},
    {"CREATE TEMPORARY VIEW t AS SELECT 'shadow' AS name", "refused: CREATE TEMP VIEW"},
    {"CREATE TEMP TRIGGER t_gone AFTER INSERT ON t BEGIN DELETE FROM t; END", "refused: CREATE TEMP TRIGGER"},
    {"ALTER TABLE t ADD COLUMN extra TEXT", "refused: ALTER TABLE"},
    {"ALTER TABLE t RENAME TO t2", "refused: ALTER TABLE"},
    {"DROP TABLE log", "refused: DROP TABLE"},
    {"DROP INDEX t_by_name", "refused: DROP INDEX"},
    {"DROP VIEW v", "refused: DROP VIEW"},
    {"DROP TRIGGER t_logged", "refused: DROP TRIGGER"},
};

// Statements in the shapes the board and its clients use, and the introspection a client may do.
const std::vector<std::string> Allowed = {
    "SELECT * FROM t WHERE name = 'a'",
    "SELECT t.name, log.what FROM t JOIN log ON log.t_id = t.id ORDER BY t.id",
    "SELECT id, name, entries FROM v WHERE entries = 0",
    "SELECT CAST(julianday(substr(due, 1, 10)) - julianday('now', 'localtime', 'start of day') AS INTEGER) "
    "FROM t",
    "SELECT strftime('%Y-%m', due) AS month, count(*) FROM t GROUP BY month ORDER BY month",
    "WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < 10) SELECT sum(x) FROM n",
    "SELECT name FROM sqlite_schema WHERE type = 'table'",
    "INSERT INTO t (name, due) VALUES ('c', '2027-01-05 00:00:00')",
    "UPDATE t SET name = upper(name) WHERE id = 2",
    "DELETE FROM log WHERE t_id = 2",
    "INSERT INTO log SELECT id, 'copy' FROM t",
    "PRAGMA table_info(t)",
    "PRAGMA main.table_xinfo('v')",
    "PRAGMA index_list(t)",
    "PRAGMA index_info(t_by_name)",
    "PRAGMA foreign_key_list(log)",
    "PRAGMA foreign_key_check",
    "PRAGMA quick_check",
    "PRAGMA journal_mode",
    "PRAGMA foreign_keys",
    "PRAGMA user_version",
    "PRAGMA schema_version",
    "SELECT name, type, pk FROM pragma_table_info('t')",
    "REINDEX t_by_name",
};

} // namespace

TEST_F(StatementPolicyTest, GuardedRefusesEachStatementNamingWhatWasRefusedAndChangesNothing)
{
    db.setSqlPolicy(SqlPolicy::Guarded);
    const std::string schemaBefore = schema();
    std::vector<Refusal> refused = alwaysRefused(dir);
    refused.insert(refused.end(), SchemaChanges.begin(), SchemaChanges.end());
    for (const Refusal &r : refused) {
        const DbError prepared = errorOf(db, r.sql);
        EXPECT_EQ(prepared.kind(), ErrorKind::Refused) << r.sql << ": " << prepared.message();
        EXPECT_EQ(prepared.message(), r.message) << r.sql;

        DbError executed(ErrorKind::Usage, "");
        EXPECT_FALSE(db.tryExecute(r.sql, &executed)) << r.sql;
        EXPECT_EQ(executed.message(), r.message) << r.sql;
    }
    EXPECT_EQ(schema(), schemaBefore);
    EXPECT_FALSE(db.inTransaction());
    EXPECT_EQ(text("PRAGMA user_version"), "0");
    EXPECT_EQ(text("PRAGMA journal_mode"), "wal");
    EXPECT_EQ(text("PRAGMA foreign_keys"), "1");
    EXPECT_FALSE(std::filesystem::exists(dir.file("copy.db"))) << "VACUUM INTO wrote its copy";
    db.execute("INSERT INTO t (name) VALUES ('still writable')");
}

TEST_F(StatementPolicyTest, GuardedRunsDataStatementsAndIntrospection)
{
    // Both guarded policies must run the whole Allowed list.
    for (const SqlPolicy policy : {SqlPolicy::Guarded, SqlPolicy::GuardedWithSchemaChanges}) {
        db.setSqlPolicy(policy);
        for (const std::string &sql : Allowed)
            EXPECT_EQ(errorOf(db, sql).message(), "") << sql;
    }
    // Through the Jet dialect, with the Jet functions, as clients send their statements.
    auto jet = db.prepareJet("SELECT Nz(name, '') & '!' FROM t WHERE due < Now() AND Year(due) = 2026 "
                             "ORDER BY id");
    // ORDER BY id makes row 1, whose name is 'a', the first row, and Nz and & turn that name into
    // 'a!'.
    ASSERT_TRUE(jet.step());
    EXPECT_EQ(jet.value(0).toText(), "a!");
    DbError err(ErrorKind::Usage, "");
    // tryPrepareJet reports the refusal itself, before any step.
    EXPECT_FALSE(db.tryPrepareJet("begin transaction", &err));
    EXPECT_EQ(err.kind(), ErrorKind::Refused) << err.message();
}

TEST_F(StatementPolicyTest, SchemaChangesFollowTheSwitchTheRestStaysRefused)
{
    db.setSqlPolicy(SqlPolicy::GuardedWithSchemaChanges);
    for (const Refusal &r : SchemaChanges) {
        if (r.sql.find("TEMP") != std::string::npos)
            continue; // made here, they would shadow t and break the statements after them
        EXPECT_EQ(errorOf(db, r.sql).message(), "") << r.sql;
    }
    // In the loop, ALTER TABLE t RENAME TO t2 and DROP TABLE log ran, so only t2 and the new u
    // remain, and w is the only view after DROP VIEW v.
    EXPECT_EQ(db.tables(), (std::vector<std::string>{"t2", "u"}));
    EXPECT_EQ(db.views(), std::vector<std::string>{"w"});

    // Allowing schema changes lifts none of the other refusals.
    for (const Refusal &r : alwaysRefused(dir))
        EXPECT_EQ(errorOf(db, r.sql).message(), r.message) << r.sql;
}

TEST_F(StatementPolicyTest, TransactionsOpenOnlyThroughTheApi)
{
    db.setSqlPolicy(SqlPolicy::Guarded);
    {
        // The Transaction object opens a transaction through the API, which Guarded allows even
        // though a BEGIN in SQL is refused.
        Transaction tx(db);
        db.execute("INSERT INTO t (name) VALUES ('kept')");
        EXPECT_EQ(errorOf(db, "COMMIT").kind(), ErrorKind::Refused);
        EXPECT_EQ(errorOf(db, "SAVEPOINT inner").kind(), ErrorKind::Refused);
        EXPECT_TRUE(db.inTransaction()) << "a refused COMMIT leaves the transaction open";
        tx.commit();
    }
    {
        // The scope ends without commit(), so the insert is discarded.
        Transaction tx(db);
        db.execute("INSERT INTO t (name) VALUES ('gone')");
    }
    {
        Transaction tx(db);
        db.execute("INSERT INTO t (name) VALUES ('gone too')");
        tx.rollback();
    }
    // Of the three inserts, only the committed one remains above the two fixture rows.
    EXPECT_EQ(text("SELECT group_concat(name) FROM t WHERE id > 2"), "kept");

    db.setSqlPolicy(SqlPolicy::Unrestricted);
    // Unrestricted lets a SQL BEGIN leave a transaction open. Under Guarded,
    // rollbackIfInTransaction must still end it, returning true once and then false when none is
    // open.
    db.execute("BEGIN; INSERT INTO t (name) VALUES ('left open')");
    db.setSqlPolicy(SqlPolicy::Guarded);
    EXPECT_TRUE(db.rollbackIfInTransaction());
    EXPECT_FALSE(db.inTransaction());
    EXPECT_FALSE(db.rollbackIfInTransaction());
    EXPECT_EQ(text("SELECT count(*) FROM t WHERE name = 'left open'"), "0");
}

// A caller that caches prepared statements keeps them across policy changes: a statement prepared under
// a laxer policy must not run under a stricter one.
TEST_F(StatementPolicyTest, StatementsPreparedUnderALaxerPolicyAreCheckedAgain)
{
    // This is prepared before any policy is set, which lets ATTACH through. drop is prepared under
    // the schema-changes policy. Both must fail once Guarded is set, so the policy is checked
    // again at step time.
    auto attach = db.prepare("ATTACH ':memory:' AS scratch");
    db.setSqlPolicy(SqlPolicy::GuardedWithSchemaChanges);
    auto drop = db.prepare("DROP TABLE log");
    auto select = db.prepare("SELECT count(*) FROM t");

    db.setSqlPolicy(SqlPolicy::Guarded);
    DbError err(ErrorKind::Usage, "");
    EXPECT_EQ(drop.tryStep(&err), StepResult::Error);
    EXPECT_EQ(err.kind(), ErrorKind::Refused);
    EXPECT_EQ(err.message(), "refused: DROP TABLE");
    EXPECT_EQ(attach.tryStep(&err), StepResult::Error);
    EXPECT_EQ(err.message(), "refused: ATTACH");
    ASSERT_TRUE(select.step()) << "what the policy allows runs on";
    EXPECT_EQ(select.value(0).toInteger(), 2);
    select.reset();
    // The refused DROP left log in place.
    EXPECT_EQ(db.tables(), (std::vector<std::string>{"log", "t"}));

    db.setSqlPolicy(SqlPolicy::GuardedWithSchemaChanges);
    // Loosening the policy again lets the same prepared drop run to Done.
    EXPECT_EQ(drop.tryStep(&err), StepResult::Done) << err.message();
    EXPECT_EQ(db.tables(), std::vector<std::string>{"t"});
}

TEST_F(StatementPolicyTest, TempObjectsAreDroppedWhateverThePolicy)
{
    db.setSqlPolicy(SqlPolicy::GuardedWithSchemaChanges);
    EXPECT_FALSE(db.hasTempObjects());
    // Makes a temp view that shadows t, a temp table and index, and a temp trigger on the main
    // table log. The AUTOINCREMENT table also makes SQLite keep a temp sqlite_sequence.
    db.execute("CREATE TEMP VIEW t AS SELECT 'shadow' AS name;"
               "CREATE TEMP TABLE scratch (id INTEGER PRIMARY KEY AUTOINCREMENT, a TEXT);"
               "CREATE INDEX temp.scratch_by_a ON scratch (a);"
               "INSERT INTO scratch (a) VALUES ('x');"
               "CREATE TEMP TRIGGER log_wiped AFTER INSERT ON main.log BEGIN DELETE FROM log; END;");
    EXPECT_TRUE(db.hasTempObjects());
    EXPECT_EQ(text("SELECT group_concat(name) FROM t"), "shadow") << "the temp view shadows the table";

    db.setSqlPolicy(SqlPolicy::Guarded);
    // This runs under Guarded, which refuses DROP in SQL, and must still remove every temp object.
    db.dropTempObjects();
    EXPECT_FALSE(db.hasTempObjects());
    EXPECT_EQ(text("SELECT group_concat(name) FROM t"), "a,b");
    db.execute("INSERT INTO log VALUES (1, 'kept')");
    // If the temp trigger were still there, it would have emptied log after this insert, leaving
    // 0.
    EXPECT_EQ(text("SELECT count(*) FROM log"), "1") << "the temp trigger is gone";
    db.dropTempObjects(); // nothing left to drop
}

TEST(DatabaseDefences, DefensiveModeKeepsSqlFromCorruptingTheSchema)
{
    TempDir dir;
    const std::string file = dir.emptyDatabase();
    {
        // writable_schema is switched on first, and its result is ignored, to show that even then
        // no edit of sqlite_schema gets through.
        Database db(sqliteConnection(file)); // unrestricted: the engine itself must refuse
        db.execute("CREATE TABLE t (a); INSERT INTO t VALUES (1)");
        db.tryExecute("PRAGMA writable_schema = ON");
        DbError err(ErrorKind::Usage, "");
        EXPECT_FALSE(
            db.tryExecute("UPDATE sqlite_schema SET sql = 'CREATE TABLE t (' WHERE name = 't'", &err));
        EXPECT_NE(err.message().find("may not be modified"), std::string::npos) << err.message();
        EXPECT_FALSE(db.tryExecute("DELETE FROM sqlite_schema", &err));
    }
    // Reopening shows that the schema text for t still parses and that its row survived.
    Database reopened(sqliteConnection(file));
    auto st = reopened.prepare("SELECT a FROM t");
    ASSERT_TRUE(st.step());
    EXPECT_EQ(st.value(0).toInteger(), 1);
}
