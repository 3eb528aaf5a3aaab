#pragma once

#include "db/connection_string.h"
#include "db/db_error.h"
#include "db/field_type.h"
#include "db/value.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qlkb::db {

class Statement;

// Which statements a connection accepts. Unrestricted suits a connection whose owner writes every
// statement itself; the guarded policies suit one that runs SQL from callers it does not trust.
// Guarded refuses, with DbError(Refused) at prepare:
// - ATTACH and DETACH;
// - transaction and savepoint statements (BEGIN, COMMIT, END, ROLLBACK, SAVEPOINT, RELEASE): Transaction
//   opens and ends transactions, rollbackIfInTransaction() ends one left open;
// - PRAGMAs but the introspection ones (table_info, table_xinfo, index_list, index_info, index_xinfo,
//   foreign_key_list, foreign_key_check, integrity_check, quick_check, collation_list, function_list,
//   pragma_list, compile_options) and reading, without a value, the settings user_version,
//   schema_version, data_version, application_id, encoding, journal_mode, foreign_keys, page_size,
//   page_count, freelist_count, cache_size and synchronous;
// - schema changes: CREATE, DROP and ALTER of tables, views, indexes, triggers and virtual tables, TEMP
//   ones included.
// VACUUM (with or without INTO) is refused too, but only at its first step: the engine shows it to the
// policy when it runs. GuardedWithSchemaChanges allows the schema changes and refuses the rest; TEMP objects
// made under it live as long as the connection, so drop them with dropTempObjects() when the caller that
// made them is done.
enum class SqlPolicy { Unrestricted, Guarded, GuardedWithSchemaChanges };

// A column of a table or view, as a metadata answer needs it.
struct ColumnInfo
{
    std::string name;
    std::string declaredType; // as written in CREATE TABLE; empty for computed view columns
    FieldType fieldType = FieldType::Unknown;
    int size = 0; // maximum length in characters for text, 0 where the type has none
    bool nullable = true;
    bool primaryKey = false;
    bool autoIncrement = false;
};

// One connection to the board database (a session connection). Opened from an ADO-style connection
// string; provider SQLite opens an existing file (never creates one) with WAL, a busy timeout, foreign
// keys on, memory-mapped reads and the Jet functions registered. Closed by the destructor.
// Every connection runs in the engine's defensive mode (no writable schema, so SQL cannot corrupt the
// file) and does not trust its schema (functions in views and triggers must be free of side effects).
// It starts Unrestricted with no statement time limit.
// Thread: a Database and its Statements are used by one thread at a time; move it between threads
// only while no statement is running. Only interrupt() may be called from another thread.
class Database
{
public:
    // Throws DbError: BadConnectionString, BadProvider (message lists the available providers),
    // FileNotFound (message names the file), Engine.
    explicit Database(std::string_view connectionString);
    explicit Database(const ConnectionString &connectionString);
    // Never throws; on failure returns nullopt and fills *error when given.
    static std::optional<Database> tryOpen(std::string_view connectionString,
                                           DbError *error = nullptr) noexcept;

    Database(Database &&) noexcept;
    Database &operator=(Database &&) noexcept;
    Database(const Database &) = delete;
    Database &operator=(const Database &) = delete;
    ~Database();

    // Statements in SQLite's dialect. Exactly one statement; a trailing ';' and blanks are allowed.
    Statement prepare(std::string_view sql);
    std::optional<Statement> tryPrepare(std::string_view sql, DbError *error = nullptr) noexcept;
    // Statements in the Jet dialect (what clients send): translated (cached), then prepared.
    Statement prepareJet(std::string_view jetSql);
    std::optional<Statement> tryPrepareJet(std::string_view jetSql, DbError *error = nullptr) noexcept;

    // Runs one or more statements without parameters or rows (SQLite dialect).
    void execute(std::string_view sql);
    bool tryExecute(std::string_view sql, DbError *error = nullptr) noexcept;

    // Rows changed by the last INSERT/UPDATE/DELETE on this connection.
    std::int64_t changes() const noexcept;
    // Key of the last row inserted on this connection (what @@IDENTITY answers).
    std::int64_t lastInsertId() const noexcept;
    bool inTransaction() const noexcept;
    // Rolls back a transaction left open on this connection, however it was opened; returns whether
    // there was one. An active Transaction on it is ended with it. Throws DbError(Engine).
    bool rollbackIfInTransaction();

    // The policy applies to every statement prepared from then on, internal ones of libs/db aside.
    // Statements prepared before a change to a stricter policy are checked again under the new one
    // at their next first step (the engine prepares them anew), so a cache of prepared statements
    // never runs what the current policy refuses; such a statement then fails with DbError(Refused).
    // Change the policy only while no statement is running (between requests).
    void setSqlPolicy(SqlPolicy policy);
    SqlPolicy sqlPolicy() const noexcept;

    // The longest a statement may run, from its first step to its last (the rows a caller fetches
    // included); 0 means no limit. A statement over the limit fails with DbError(Interrupted)
    // "interrupted: statement time limit of 30 s exceeded". Applies to statements started from then on.
    void setStatementTimeLimit(std::chrono::milliseconds limit);
    std::chrono::milliseconds statementTimeLimit() const noexcept;
    // Ends the statement running (or being prepared) on this connection at that moment with
    // DbError(Interrupted) "interrupted"; does nothing when none runs. Any thread may call it while the
    // Database exists and is not being moved or destroyed.
    void interrupt() noexcept;

    // Objects of the temp schema (TEMP tables, views, triggers). They outlive the statements that made
    // them and would shadow tables of the same name for every later user of the connection.
    bool hasTempObjects();
    // Drops every one of them, whatever the policy; call it while no statement is running.
    void dropTempObjects();

    // Metadata. Tables exclude the engine's own (sqlite_*); both lists are in name order.
    std::vector<std::string> tables();
    std::vector<std::string> views();
    // Columns of a table or view in their order; throws DbError(Engine) "no such table: X" when absent.
    std::vector<ColumnInfo> columns(std::string_view tableOrView);

    // The absolute path of the open file.
    const std::string &fileName() const noexcept;
    const ConnectionString &connectionString() const noexcept;

    struct Impl;

private:
    friend class Statement;
    friend class Transaction;
    std::unique_ptr<Impl> m_impl;
    explicit Database(std::unique_ptr<Impl> impl) noexcept;
};

// Computed columns (view columns made of expressions) have no declared type in SQLite. A database may
// declare one per column name in a catalog of its own; this query reads that catalog as rows of (column
// name, declared type). Each connection runs it once, at its first need; a database where it fails has no
// declarations, and none are read before a query is set. A name declared with two different types is
// left out. Process-wide: set it before the connections that need it are opened. Thread-safe.
void setComputedColumnTypesQuery(std::string selectSql);

enum class StepResult { Row, Done, Error };

// A prepared statement of one Database; must not outlive it. Positions and columns count from 0.
class Statement
{
public:
    Statement(Statement &&) noexcept;
    Statement &operator=(Statement &&) noexcept;
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;
    ~Statement();

    // Parameters: '?', '?NNN', ':name', '@name', '$name'. Position 0 is the first parameter.
    int parameterCount() const noexcept;
    // Name with its prefix (":name"), or "" for an unnamed parameter.
    std::string parameterName(int position) const;
    void bind(int position, const Value &value);
    // name may be given with or without its prefix; throws DbError(Usage) for an unknown name.
    void bind(std::string_view name, const Value &value);
    void clearBindings() noexcept;

    // Advances to the next row: true while there is one. Throws DbError(Engine) with the engine's text.
    bool step();
    StepResult tryStep(DbError *error = nullptr) noexcept;
    // Runs to the end (for statements without rows); returns the rows it inserted, updated or deleted
    // (0 for any other statement).
    std::int64_t execute();
    // Back to before the first row; bindings stay.
    void reset() noexcept;

    int columnCount() const noexcept;
    std::string columnName(int column) const;
    // Declared type of the column it reads from; "" for expressions.
    std::string declaredType(int column) const;
    // From the declared type (auto-number keys give AutoInc). A computed column has none; one declared
    // through setComputedColumnTypesQuery takes the type declared there, so a view's derived columns keep
    // their type on an empty result and on nulls. Other expressions are typed from the value in the
    // current row (integer -> Integer or LargeInt, float -> Float, text -> WideString, bytes -> Blob),
    // before the first row or on a null -> WideString.
    FieldType fieldType(int column) const;
    // Whether fieldType() comes from the value in the current row (an expression with no type declared).
    bool typedByValue(int column) const;
    // How many times the engine has prepared the statement anew (after a schema change): while it is
    // unchanged, so are the columns' names, declared types and the types not taken from values.
    int preparedAnew() const noexcept;
    // Size from the declared type, a computed column's declaration included (see ColumnInfo::size).
    int fieldSize(int column) const;
    // The column of the current row. Text in a date-time column becomes a DateTime when it parses, a
    // number in a DECIMAL/NUMERIC/CURRENCY column becomes decimal text; otherwise the stored kind.
    Value value(int column) const;
    // The same value without copying its text or bytes: valid until the statement steps again, is reset
    // or is destroyed. For reading many values straight into another encoding.
    ValueView view(int column) const;
    bool isNull(int column) const noexcept;

    // The SQL text as prepared (after translation for prepareJet).
    std::string sql() const;

    struct Impl;

private:
    friend class Database;
    std::unique_ptr<Impl> m_impl;
    explicit Statement(std::unique_ptr<Impl> impl) noexcept;
};

// RAII transaction: begins in the constructor (BEGIN IMMEDIATE: takes the write lock at once, so two
// writers never deadlock), rolls back in the destructor unless committed. Works under every SqlPolicy.
class Transaction
{
public:
    explicit Transaction(Database &db);
    Transaction(Transaction &&other) noexcept;
    Transaction &operator=(Transaction &&) = delete;
    Transaction(const Transaction &) = delete;
    Transaction &operator=(const Transaction &) = delete;
    ~Transaction();

    void commit();
    bool tryCommit(DbError *error = nullptr) noexcept;
    void rollback();
    bool tryRollback(DbError *error = nullptr) noexcept;
    bool isActive() const noexcept { return m_db != nullptr; }

private:
    Database *m_db;
};

} // namespace qlkb::db
