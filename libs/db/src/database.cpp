#include "db/database.h"

#include "db/jet_translator.h"
#include "sqlite_support.h"
#include "statement_policy.h"
#include "text_support.h"
#include "vector_state.h"

#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <limits>
#include <mutex>
#include <set>
#include <unordered_map>

namespace qlkb::db {

using detail::equalsNoCase;
using detail::quoteIdentifier;

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kDefaultBusyTimeoutMs = 5000;
// The most of the file a connection maps into memory for its reads. The engine maps no more than the file
// holds and maps it anew as it grows: at the connection's own writes, and at its first read after another
// connection changed the file. Pages past the map are read through the page cache. On 64-bit a map per
// connection costs address space only; the engine of the distribution takes at most 2 GiB - 64 KiB (its
// SQLITE_MAX_MMAP_SIZE) and clamps a larger value to that. A 32-bit process maps at most 256 MB.
constexpr sqlite3_int64 kMmapCeilingBytes = sizeof(void *) >= 8 ? 2048LL * 1024 * 1024 : 256LL * 1024 * 1024;
// Virtual-machine steps between two looks at the clock while a time limit is set: a look costs about as
// much as a few steps, so the limit adds nothing measurable, and a thousand steps take microseconds.
constexpr int kStepsPerClockCheck = 1000;
// Longer limits are taken as this one (a century), so that a deadline is always a valid time point.
constexpr std::chrono::milliseconds kLongestTimeLimit = std::chrono::hours(24 * 365 * 100);

// "30 s", "200 ms".
std::string durationText(std::chrono::milliseconds d)
{
    return d.count() % 1000 == 0 ? std::to_string(d.count() / 1000) + " s"
                                 : std::to_string(d.count()) + " ms";
}

// How much a policy refuses: statements prepared under a policy that refuses less must be checked again.
int strictness(SqlPolicy policy) noexcept
{
    switch (policy) {
    case SqlPolicy::Unrestricted:
        return 0;
    case SqlPolicy::GuardedWithSchemaChanges:
        return 1;
    case SqlPolicy::Guarded:
        return 2;
    }
    return 2;
}

[[noreturn]] void throwEngine(sqlite3 *db, int rc)
{
    const char *msg = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    throw DbError(ErrorKind::Engine, msg ? msg : "unknown database error",
                  db ? sqlite3_extended_errcode(db) : rc);
}

template <typename F> auto noThrow(DbError *error, F &&f) noexcept -> decltype(f())
{
    try {
        return f();
    } catch (const DbError &e) {
        if (error)
            *error = e;
    } catch (const std::exception &e) {
        if (error)
            *error = DbError(ErrorKind::Usage, e.what());
    } catch (...) {
        if (error)
            *error = DbError(ErrorKind::Usage, "unknown error");
    }
    return {};
}

// A stored fixed-point number as decimal text: 15 significant digits, the precision the column keeps.
// Returns the length written to `out` (at most 24 characters: sign, 15 digits, point, exponent).
std::size_t decimalText(double v, char (&out)[32])
{
    const auto [end, ec] = std::to_chars(out, out + sizeof out, v, std::chars_format::general, 15);
    return ec == std::errc() ? static_cast<std::size_t>(end - out) : 0;
}

// The engine reads a text only up to a NUL byte and takes its length as an int: refuse what it would
// silently cut short.
void checkSqlText(std::string_view sql)
{
    if (sql.size() > static_cast<std::size_t>(std::numeric_limits<int>::max() / 2))
        throw DbError(ErrorKind::InputTooLarge, "SQL text too large");
    if (sql.find('\0') != std::string_view::npos)
        throw DbError(ErrorKind::Engine, "the SQL text contains a NUL byte");
}

bool onlyBlanksAndSemicolons(const char *p) noexcept
{
    for (; *p; ++p)
        if (!std::isspace(static_cast<unsigned char>(*p)) && *p != ';')
            return false;
    return true;
}

// The query that reads a database's declared types of computed columns; empty: none.
class ComputedColumnTypesQuery
{
public:
    void set(std::string sql)
    {
        std::lock_guard lock(m_mutex);
        m_sql = std::move(sql);
    }
    std::string get()
    {
        std::lock_guard lock(m_mutex);
        return m_sql;
    }

private:
    std::mutex m_mutex;
    std::string m_sql;
};

ComputedColumnTypesQuery &computedColumnTypesQuery()
{
    static ComputedColumnTypesQuery query;
    return query;
}

} // namespace

void setComputedColumnTypesQuery(std::string selectSql)
{
    computedColumnTypesQuery().set(std::move(selectSql));
}

void detail::initialiseEngineOnce() noexcept
{
    static std::once_flag once;
    std::call_once(once, [] {
        // Fails harmlessly with SQLITE_MISUSE when something else has initialised the engine already.
        sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
        sqlite3_initialize();
    });
}

// ---------------------------------------------------------------------------------------------------------
// Database

struct Database::Impl
{
    sqlite3 *db = nullptr;
    std::string file;
    ConnectionString connection;
    // Declared types of computed view columns by column name, from the computed column types query when
    // one is set and the database answers it; read at the first need. A name declared with two different
    // types is left out.
    std::optional<std::unordered_map<std::string, std::string>> computedTypes;

    SqlPolicy policy = SqlPolicy::Unrestricted;
    // Above 0 while libs/db runs a statement of its own (a transaction's BEGIN, dropping temp objects):
    // the policy does not apply to it. Client SQL has no way to raise it.
    int trusted = 0;
    // The first refusal of the policy since the current preparation or step began.
    std::string refusal;
    // The statement being stepped, for the policy's questions that come while one runs.
    sqlite3_stmt *running = nullptr;
    std::chrono::milliseconds timeLimit{0};
    // Of the statement being stepped; Clock::time_point::max() when it has none.
    Clock::time_point deadline = Clock::time_point::max();
    bool timedOut = false; // the statement was ended because it passed its deadline

    const char *computedColumnType(const char *column)
    {
        if (!column)
            return nullptr;
        if (!computedTypes)
            loadComputedTypes();
        const auto it = computedTypes->find(column);
        return it == computedTypes->end() ? nullptr : it->second.c_str();
    }

    void loadComputedTypes()
    {
        const TrustedScope trust(*this);
        computedTypes.emplace();
        const std::string query = computedColumnTypesQuery().get();
        if (query.empty())
            return;
        sqlite3_stmt *st = nullptr;
        if (sqlite3_prepare_v2(db, query.c_str(), -1, &st, nullptr) != SQLITE_OK || !st) {
            sqlite3_finalize(st);
            return; // a database without the catalog: computed columns are typed by their values
        }
        std::set<std::string> ambiguous;
        while (sqlite3_step(st) == SQLITE_ROW) {
            const auto *name = reinterpret_cast<const char *>(sqlite3_column_text(st, 0));
            const auto *type = reinterpret_cast<const char *>(sqlite3_column_text(st, 1));
            if (!name || !type)
                continue;
            const auto [it, inserted] = computedTypes->emplace(name, type);
            if (!inserted && !equalsNoCase(it->second, type))
                ambiguous.insert(name);
        }
        sqlite3_finalize(st);
        for (const auto &name : ambiguous)
            computedTypes->erase(name);
    }

    ~Impl()
    {
        if (db)
            sqlite3_close_v2(db);
    }

    // Statements run while one exists are libs/db's own: the policy lets them through.
    class TrustedScope
    {
    public:
        explicit TrustedScope(Impl &impl) noexcept : m_impl(impl) { ++m_impl.trusted; }
        ~TrustedScope() { --m_impl.trusted; }
        TrustedScope(const TrustedScope &) = delete;
        TrustedScope &operator=(const TrustedScope &) = delete;

    private:
        Impl &m_impl;
    };

    Clock::time_point deadlineFromNow() const
    {
        return timeLimit.count() == 0 ? Clock::time_point::max() : Clock::now() + timeLimit;
    }

    int prepare(const char *sql, int bytes, sqlite3_stmt **stmt, const char **tail) noexcept
    {
        refusal.clear();
        detail::clearUpperVectorState();
        return sqlite3_prepare_v2(db, sql, bytes, stmt, tail);
    }

    // One step of a statement that must end by stmtDeadline.
    int step(sqlite3_stmt *stmt, Clock::time_point stmtDeadline) noexcept
    {
        refusal.clear();
        timedOut = false;
        deadline = stmtDeadline;
        running = stmt;
        detail::clearUpperVectorState();
        const int rc = sqlite3_step(stmt);
        running = nullptr;
        return rc;
    }

    // The error of a preparation or step that ended with rc.
    DbError error(int rc)
    {
        switch (rc & 0xff) {
        case SQLITE_AUTH:
            if (!refusal.empty())
                return DbError(ErrorKind::Refused, std::exchange(refusal, {}), rc);
            break;
        case SQLITE_INTERRUPT:
            if (std::exchange(timedOut, false))
                return DbError(
                    ErrorKind::Interrupted,
                    "interrupted: statement time limit of " + durationText(timeLimit) + " exceeded", rc);
            return DbError(ErrorKind::Interrupted, "interrupted", rc);
        default:
            break;
        }
        const char *msg = sqlite3_errmsg(db);
        return DbError(ErrorKind::Engine, msg ? msg : sqlite3_errstr(rc), sqlite3_extended_errcode(db));
    }

    // Runs one or more statements to their ends.
    void exec(std::string_view sql)
    {
        const std::string text(sql);
        const char *next = text.c_str();
        while (*next) {
            sqlite3_stmt *stmt = nullptr;
            const char *tail = nullptr;
            if (const int rc = prepare(next, -1, &stmt, &tail); rc != SQLITE_OK)
                throw error(rc);
            if (!stmt) { // blanks, comments or a lone ';'
                if (!tail || tail == next)
                    break;
                next = tail;
                continue;
            }
            next = tail;
            const std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt *)> finalize(stmt, sqlite3_finalize);
            const Clock::time_point stmtDeadline = deadlineFromNow();
            int rc = SQLITE_ROW;
            while ((rc = step(stmt, stmtDeadline)) == SQLITE_ROW) {
            }
            if (rc != SQLITE_DONE)
                throw error(rc);
        }
    }

    void execTrusted(std::string_view sql)
    {
        const TrustedScope trust(*this);
        exec(sql);
    }

    // The engine's authorizer: asks the policy about every action of a statement being prepared.
    static int authorize(void *self, int action, const char *arg1, const char *arg2, const char *,
                         const char *) noexcept
    {
        auto &impl = *static_cast<Impl *>(self);
        if (impl.trusted > 0)
            return SQLITE_OK;
        try {
            auto refused = detail::refusalOf(impl.policy, action, arg1, arg2,
                                             impl.running ? sqlite3_sql(impl.running) : nullptr);
            if (!refused)
                return SQLITE_OK;
            if (impl.refusal.empty())
                impl.refusal = std::move(*refused);
        } catch (...) {
        }
        return SQLITE_DENY;
    }

    // The engine's progress handler while a time limit is set: ends a statement past its deadline.
    static int checkDeadline(void *self) noexcept
    {
        auto &impl = *static_cast<Impl *>(self);
        if (Clock::now() < impl.deadline)
            return 0;
        impl.timedOut = true;
        return 1;
    }
};

namespace {

std::unique_ptr<Database::Impl> openSqlite(const ConnectionString &cs)
{
    const std::string source = cs.dataSource();
    if (source.empty())
        throw DbError(ErrorKind::BadConnectionString, "the connection string names no Data Source");
    std::error_code ec;
    const auto path = std::filesystem::absolute(std::filesystem::path(source), ec);
    const std::string file = ec ? source : path.lexically_normal().string();
    if (!std::filesystem::is_regular_file(file, ec))
        throw DbError(ErrorKind::FileNotFound, "database file not found: " + file);

    int busyMs = kDefaultBusyTimeoutMs;
    if (auto t = cs.value("Busy Timeout")) {
        try {
            busyMs = std::max(0, std::stoi(*t));
        } catch (...) {
            throw DbError(ErrorKind::BadConnectionString, "Busy Timeout is no number: " + *t);
        }
    }

    detail::initialiseEngineOnce();
    auto impl = std::make_unique<Database::Impl>();
    impl->file = file;
    impl->connection = cs;
    const int rc =
        sqlite3_open_v2(file.c_str(), &impl->db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        std::string msg = impl->db ? sqlite3_errmsg(impl->db) : sqlite3_errstr(rc);
        throw DbError(ErrorKind::Engine, "cannot open " + file + ": " + msg, rc);
    }
    sqlite3_extended_result_codes(impl->db, 1);
    sqlite3_busy_timeout(impl->db, busyMs);
    // Defensive: no writable schema or other ways for SQL to corrupt the file. An untrusted schema: the
    // functions of views and triggers must be free of side effects, so that a view cannot do what its
    // reader may not. Triggers and views stay on; extensions stay off.
    sqlite3_db_config(impl->db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    sqlite3_db_config(impl->db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
    sqlite3_db_config(impl->db, SQLITE_DBCONFIG_ENABLE_TRIGGER, 1, nullptr);
    sqlite3_db_config(impl->db, SQLITE_DBCONFIG_ENABLE_VIEW, 1, nullptr);
    sqlite3_db_config(impl->db, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0, nullptr);
    // Reading the journal mode also proves the file is a database.
    sqlite3_stmt *st = nullptr;
    if (sqlite3_prepare_v2(impl->db, "PRAGMA journal_mode", -1, &st, nullptr) != SQLITE_OK)
        throw DbError(ErrorKind::Engine, "cannot open " + file + ": " + sqlite3_errmsg(impl->db),
                      sqlite3_extended_errcode(impl->db));
    int step = sqlite3_step(st);
    std::string mode = step == SQLITE_ROW ? reinterpret_cast<const char *>(sqlite3_column_text(st, 0)) : "";
    sqlite3_finalize(st);
    if (step != SQLITE_ROW)
        throw DbError(ErrorKind::Engine, "cannot open " + file + ": " + sqlite3_errmsg(impl->db),
                      sqlite3_extended_errcode(impl->db));
    if (!equalsNoCase(mode, "wal"))
        sqlite3_exec(impl->db, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr); // best effort
    impl->exec("PRAGMA foreign_keys=ON");
    const std::string mmap = "PRAGMA mmap_size=" + std::to_string(kMmapCeilingBytes);
    impl->exec(mmap);
    if (const int frc = detail::registerJetFunctions(impl->db); frc != SQLITE_OK)
        throwEngine(impl->db, frc);
    return impl;
}

std::unique_ptr<Database::Impl> openFrom(const ConnectionString &cs)
{
    const std::string provider = cs.provider();
    if (equalsNoCase(provider, "SQLite"))
        return openSqlite(cs);
    std::string list;
    for (const auto &p : availableProviders())
        list += (list.empty() ? "" : ", ") + p;
    throw DbError(ErrorKind::BadProvider,
                  (provider.empty() ? std::string("the connection string names no Provider")
                                    : "unsupported provider \"" + provider + "\"") +
                      "; available providers: " + list);
}

} // namespace

Database::Database(std::unique_ptr<Impl> impl) noexcept : m_impl(std::move(impl)) {}
Database::Database(std::string_view connectionString) : Database(ConnectionString::parse(connectionString)) {}
Database::Database(const ConnectionString &connectionString) : m_impl(openFrom(connectionString)) {}
Database::Database(Database &&) noexcept = default;
Database &Database::operator=(Database &&) noexcept = default;
Database::~Database() = default;

std::optional<Database> Database::tryOpen(std::string_view connectionString, DbError *error) noexcept
{
    return noThrow(error, [&]() -> std::optional<Database> {
        return Database(openFrom(ConnectionString::parse(connectionString)));
    });
}

// ---------------------------------------------------------------------------------------------------------
// Statement

namespace {
enum class ColumnClass : std::uint8_t { Plain, Decimal, Temporal };
}

struct Statement::Impl
{
    sqlite3_stmt *stmt = nullptr;
    sqlite3 *db = nullptr;
    Database::Impl *owner = nullptr;
    bool stepped = false;
    Clock::time_point deadline = Clock::time_point::max(); // set at the first step
    // Per column, filled on the first value() call: how stored values map to Value kinds. Emptied when
    // the engine has prepared the statement anew (after a schema change), whose columns may differ.
    std::vector<ColumnClass> classes;
    int reprepares = 0; // the engine's count of new preparations when `classes` was filled

    ~Impl() { sqlite3_finalize(stmt); }

    void checkColumn(int column) const
    {
        if (column < 0 || column >= sqlite3_column_count(stmt))
            throw DbError(ErrorKind::Usage, "column " + std::to_string(column) + " out of range");
    }

    // The declared type of a column: of the table column it reads, else the one declared for a computed
    // column of that name; null when neither is known.
    const char *declaredTypeOf(int column) const
    {
        if (const char *decl = sqlite3_column_decltype(stmt, column))
            return decl;
        return owner->computedColumnType(sqlite3_column_name(stmt, column));
    }

    void forgetClassesIfPreparedAnew()
    {
        const int n = sqlite3_stmt_status(stmt, SQLITE_STMTSTATUS_REPREPARE, 0);
        if (n != reprepares) {
            reprepares = n;
            classes.clear();
        }
    }

    void fillClasses()
    {
        const int n = sqlite3_column_count(stmt);
        classes.resize(static_cast<std::size_t>(n));
        for (int i = 0; i < n; ++i) {
            const char *decl = declaredTypeOf(i);
            const FieldType t = decl ? fieldTypeOf(decl) : FieldType::Unknown;
            classes[static_cast<std::size_t>(i)] =
                (t == FieldType::BCD || t == FieldType::Currency) ? ColumnClass::Decimal
                : (t == FieldType::DateTime || t == FieldType::Date || t == FieldType::Time)
                    ? ColumnClass::Temporal
                    : ColumnClass::Plain;
        }
    }
};

Statement Database::prepare(std::string_view sql)
{
    checkSqlText(sql);
    sqlite3_stmt *stmt = nullptr;
    const char *tail = nullptr;
    const int rc = m_impl->prepare(sql.data(), static_cast<int>(sql.size()), &stmt, &tail);
    if (rc != SQLITE_OK)
        throw m_impl->error(rc);
    auto impl = std::make_unique<Statement::Impl>();
    impl->stmt = stmt;
    impl->db = m_impl->db;
    impl->owner = m_impl.get();
    if (!stmt)
        throw DbError(ErrorKind::Engine, "the SQL text holds no statement");
    // Refuse a second statement instead of silently ignoring it.
    const std::string rest(tail, sql.data() + sql.size());
    if (!onlyBlanksAndSemicolons(rest.c_str())) {
        sqlite3_stmt *next = nullptr;
        const int rc2 = sqlite3_prepare_v2(m_impl->db, rest.c_str(), -1, &next, nullptr);
        sqlite3_finalize(next);
        if (rc2 != SQLITE_OK || next)
            throw DbError(ErrorKind::Engine, "only one SQL statement may be given at a time");
    }
    return Statement(std::move(impl));
}

std::optional<Statement> Database::tryPrepare(std::string_view sql, DbError *error) noexcept
{
    return noThrow(error, [&]() -> std::optional<Statement> { return prepare(sql); });
}

Statement Database::prepareJet(std::string_view jetSql)
{
    return prepare(translateJet(jetSql));
}

std::optional<Statement> Database::tryPrepareJet(std::string_view jetSql, DbError *error) noexcept
{
    return noThrow(error, [&]() -> std::optional<Statement> { return prepareJet(jetSql); });
}

void Database::execute(std::string_view sql)
{
    checkSqlText(sql);
    m_impl->exec(sql);
}

bool Database::tryExecute(std::string_view sql, DbError *error) noexcept
{
    return noThrow(error, [&] {
        execute(sql);
        return true;
    });
}

std::int64_t Database::changes() const noexcept
{
    return sqlite3_changes64(m_impl->db);
}
std::int64_t Database::lastInsertId() const noexcept
{
    return sqlite3_last_insert_rowid(m_impl->db);
}
bool Database::inTransaction() const noexcept
{
    return sqlite3_get_autocommit(m_impl->db) == 0;
}

bool Database::rollbackIfInTransaction()
{
    if (!inTransaction())
        return false;
    m_impl->execTrusted("ROLLBACK");
    return true;
}

void Database::setSqlPolicy(SqlPolicy policy)
{
    const SqlPolicy before = std::exchange(m_impl->policy, policy);
    if (policy == SqlPolicy::Unrestricted)
        sqlite3_set_authorizer(m_impl->db, nullptr, nullptr);
    else if (strictness(policy) > strictness(before))
        // Setting an authorizer also makes the engine prepare every statement anew at its next first
        // step, which asks the new policy about it.
        sqlite3_set_authorizer(m_impl->db, &Impl::authorize, m_impl.get());
}

SqlPolicy Database::sqlPolicy() const noexcept
{
    return m_impl->policy;
}

void Database::setStatementTimeLimit(std::chrono::milliseconds limit)
{
    m_impl->timeLimit = std::clamp(limit, std::chrono::milliseconds(0), kLongestTimeLimit);
    if (m_impl->timeLimit.count() == 0)
        sqlite3_progress_handler(m_impl->db, 0, nullptr, nullptr);
    else
        sqlite3_progress_handler(m_impl->db, kStepsPerClockCheck, &Impl::checkDeadline, m_impl.get());
}

std::chrono::milliseconds Database::statementTimeLimit() const noexcept
{
    return m_impl->timeLimit;
}

void Database::interrupt() noexcept
{
    sqlite3_interrupt(m_impl->db);
}

bool Database::hasTempObjects()
{
    const Impl::TrustedScope trust(*m_impl);
    // The engine's own tables (temp.sqlite_sequence after a TEMP table with AUTOINCREMENT) cannot be
    // dropped and shadow nothing.
    return prepare("SELECT 1 FROM temp.sqlite_schema WHERE name NOT LIKE 'sqlite\\_%' ESCAPE '\\' LIMIT 1")
        .step();
}

void Database::dropTempObjects()
{
    const Impl::TrustedScope trust(*m_impl);
    // Triggers and views first, then tables, which take their indexes with them.
    std::vector<std::string> drops;
    auto st = prepare("SELECT upper(type), name FROM temp.sqlite_schema WHERE type IN ('trigger', 'view', "
                      "'table') AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\' "
                      "ORDER BY CASE type WHEN 'trigger' THEN 0 WHEN 'view' THEN 1 ELSE 2 END");
    while (st.step())
        drops.push_back("DROP " + st.value(0).toText() + " IF EXISTS temp." +
                        quoteIdentifier(st.value(1).toText()));
    st.reset();
    for (const std::string &drop : drops)
        m_impl->exec(drop);
}
const std::string &Database::fileName() const noexcept
{
    return m_impl->file;
}
const ConnectionString &Database::connectionString() const noexcept
{
    return m_impl->connection;
}

namespace {
std::vector<std::string> schemaNames(Database &db, const char *type)
{
    auto st = db.prepare(std::string("SELECT name FROM sqlite_schema WHERE type='") + type +
                         "' AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\' ORDER BY name");
    std::vector<std::string> names;
    while (st.step())
        names.push_back(st.value(0).toText());
    return names;
}
} // namespace

std::vector<std::string> Database::tables()
{
    const Impl::TrustedScope trust(*m_impl);
    return schemaNames(*this, "table");
}
std::vector<std::string> Database::views()
{
    const Impl::TrustedScope trust(*m_impl);
    return schemaNames(*this, "view");
}

std::vector<ColumnInfo> Database::columns(std::string_view tableOrView)
{
    const Impl::TrustedScope trust(*m_impl);
    auto st = prepare("SELECT name, type, \"notnull\", pk FROM pragma_table_info(?1)");
    st.bind(0, Value::text(std::string(tableOrView)));
    std::vector<ColumnInfo> cols;
    while (st.step()) {
        ColumnInfo c;
        c.name = st.value(0).toText();
        c.declaredType = st.value(1).toText();
        const DeclaredType d = parseDeclaredType(c.declaredType);
        c.fieldType = d.type;
        c.size = d.size;
        c.nullable = st.value(2).toInteger() == 0;
        c.primaryKey = st.value(3).toInteger() != 0;
        cols.push_back(std::move(c));
    }
    if (cols.empty())
        throw DbError(ErrorKind::Engine, "no such table: " + std::string(tableOrView));
    // Through a one-row select: key flags of view columns and the types of computed columns.
    auto probe = prepare("SELECT * FROM " + quoteIdentifier(tableOrView) + " LIMIT 1");
    probe.step();
    for (int i = 0; i < probe.columnCount() && i < static_cast<int>(cols.size()); ++i) {
        auto &c = cols[static_cast<std::size_t>(i)];
        const FieldType t = probe.fieldType(i);
        c.autoIncrement = t == FieldType::AutoInc;
        if (c.fieldType == FieldType::Unknown || c.autoIncrement)
            c.fieldType = t;
        if (c.size == 0)
            c.size = probe.fieldSize(i);
    }
    return cols;
}

Statement::Statement(std::unique_ptr<Impl> impl) noexcept : m_impl(std::move(impl)) {}
Statement::Statement(Statement &&) noexcept = default;
Statement &Statement::operator=(Statement &&) noexcept = default;
Statement::~Statement() = default;

int Statement::parameterCount() const noexcept
{
    return sqlite3_bind_parameter_count(m_impl->stmt);
}

std::string Statement::parameterName(int position) const
{
    const char *n = sqlite3_bind_parameter_name(m_impl->stmt, position + 1);
    return n ? n : "";
}

void Statement::bind(int position, const Value &value)
{
    sqlite3_stmt *st = m_impl->stmt;
    if (position < 0 || position >= sqlite3_bind_parameter_count(st))
        throw DbError(ErrorKind::Usage, "parameter position " + std::to_string(position) + " out of range");
    if (m_impl->stepped)
        reset();
    const int i = position + 1;
    int rc = SQLITE_OK;
    switch (value.kind()) {
    case ValueKind::Null:
        rc = sqlite3_bind_null(st, i);
        break;
    case ValueKind::Integer:
        rc = sqlite3_bind_int64(st, i, value.asInteger());
        break;
    case ValueKind::Float:
        rc = sqlite3_bind_double(st, i, value.asReal());
        break;
    case ValueKind::Decimal:
        rc = sqlite3_bind_text64(st, i, value.asDecimal().data(), value.asDecimal().size(), SQLITE_TRANSIENT,
                                 SQLITE_UTF8);
        break;
    case ValueKind::DateTime: {
        const std::string text = value.asDateTime().toString();
        rc = sqlite3_bind_text64(st, i, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
        break;
    }
    case ValueKind::Text:
        rc = sqlite3_bind_text64(st, i, value.asText().c_str(), value.asText().size(), SQLITE_TRANSIENT,
                                 SQLITE_UTF8);
        break;
    case ValueKind::Bytes:
        if (value.asBytes().empty())
            rc = sqlite3_bind_zeroblob(st, i, 0);
        else
            rc = sqlite3_bind_blob64(st, i, value.asBytes().data(), value.asBytes().size(), SQLITE_TRANSIENT);
        break;
    }
    if (rc != SQLITE_OK)
        throwEngine(m_impl->db, rc);
}

void Statement::bind(std::string_view name, const Value &value)
{
    sqlite3_stmt *st = m_impl->stmt;
    int index = 0;
    if (!name.empty() && std::strchr(":@$?", name.front()))
        index = sqlite3_bind_parameter_index(st, std::string(name).c_str());
    else
        for (const char *prefix : {":", "@", "$"})
            if ((index = sqlite3_bind_parameter_index(st, (prefix + std::string(name)).c_str())) > 0)
                break;
    if (index <= 0)
        throw DbError(ErrorKind::Usage, "the statement has no parameter named " + std::string(name));
    bind(index - 1, value);
}

void Statement::clearBindings() noexcept
{
    reset();
    sqlite3_clear_bindings(m_impl->stmt);
}

bool Statement::step()
{
    Database::Impl &owner = *m_impl->owner;
    if (!m_impl->stepped)
        m_impl->deadline = owner.deadlineFromNow();
    const int rc = owner.step(m_impl->stmt, m_impl->deadline);
    if (!m_impl->stepped)
        m_impl->forgetClassesIfPreparedAnew(); // a first step prepares anew when the schema changed
    m_impl->stepped = true;
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    DbError err = owner.error(rc);
    sqlite3_reset(m_impl->stmt);
    m_impl->stepped = false;
    throw err;
}

StepResult Statement::tryStep(DbError *error) noexcept
{
    try {
        return step() ? StepResult::Row : StepResult::Done;
    } catch (const DbError &e) {
        if (error)
            *error = e;
    } catch (...) {
    }
    return StepResult::Error;
}

std::int64_t Statement::execute()
{
    if (m_impl->stepped)
        reset();
    // The engine's per-statement count is that of the last INSERT, UPDATE or DELETE on the connection:
    // a SELECT or a schema statement must not report the rows of an earlier one.
    const std::int64_t totalBefore = sqlite3_total_changes64(m_impl->db);
    while (step()) {
    }
    const std::int64_t n =
        sqlite3_total_changes64(m_impl->db) != totalBefore ? sqlite3_changes64(m_impl->db) : 0;
    reset();
    return n;
}

void Statement::reset() noexcept
{
    sqlite3_reset(m_impl->stmt);
    m_impl->stepped = false;
}

int Statement::columnCount() const noexcept
{
    return sqlite3_column_count(m_impl->stmt);
}

std::string Statement::columnName(int column) const
{
    m_impl->checkColumn(column);
    const char *n = sqlite3_column_name(m_impl->stmt, column);
    return n ? n : "";
}

std::string Statement::declaredType(int column) const
{
    m_impl->checkColumn(column);
    const char *d = sqlite3_column_decltype(m_impl->stmt, column);
    return d ? d : "";
}

FieldType Statement::fieldType(int column) const
{
    m_impl->checkColumn(column);
    sqlite3_stmt *st = m_impl->stmt;
    if (const char *decl = m_impl->declaredTypeOf(column)) {
        const FieldType t = fieldTypeOf(decl);
        if (t == FieldType::Integer) {
            const char *table = sqlite3_column_table_name(st, column);
            const char *origin = sqlite3_column_origin_name(st, column);
            const char *dbName = sqlite3_column_database_name(st, column);
            int autoinc = 0;
            if (table && origin &&
                sqlite3_table_column_metadata(m_impl->db, dbName, table, origin, nullptr, nullptr, nullptr,
                                              nullptr, &autoinc) == SQLITE_OK &&
                autoinc)
                return FieldType::AutoInc;
        }
        if (t != FieldType::Unknown)
            return t;
    }
    if (!m_impl->stepped)
        return FieldType::WideString;
    switch (sqlite3_column_type(st, column)) {
    case SQLITE_INTEGER: {
        const auto v = sqlite3_column_int64(st, column);
        return v >= INT32_MIN && v <= INT32_MAX ? FieldType::Integer : FieldType::LargeInt;
    }
    case SQLITE_FLOAT:
        return FieldType::Float;
    case SQLITE_BLOB:
        return FieldType::Blob;
    default:
        return FieldType::WideString;
    }
}

bool Statement::typedByValue(int column) const
{
    m_impl->checkColumn(column);
    const char *decl = m_impl->declaredTypeOf(column);
    return !decl || fieldTypeOf(decl) == FieldType::Unknown;
}

int Statement::preparedAnew() const noexcept
{
    return sqlite3_stmt_status(m_impl->stmt, SQLITE_STMTSTATUS_REPREPARE, 0);
}

int Statement::fieldSize(int column) const
{
    m_impl->checkColumn(column);
    const char *decl = m_impl->declaredTypeOf(column);
    return decl ? parseDeclaredType(decl).size : 0;
}

bool Statement::isNull(int column) const noexcept
{
    return sqlite3_column_type(m_impl->stmt, column) == SQLITE_NULL;
}

Value Statement::value(int column) const
{
    return view(column).toValue();
}

ValueView Statement::view(int column) const
{
    if (m_impl->classes.empty())
        m_impl->fillClasses();
    if (column < 0 || column >= static_cast<int>(m_impl->classes.size()))
        m_impl->checkColumn(column);
    const ColumnClass cls = m_impl->classes[static_cast<std::size_t>(column)];
    // Read through the column's value object: one look-up of the column instead of one per call. The
    // connection is used by one thread at a time, the condition for reading it this way.
    sqlite3_value *value = sqlite3_column_value(m_impl->stmt, column);
    ValueView v;
    // The engine's text of the value: read before its length, as the engine may convert the value to give it.
    const auto engineText = [&] {
        v.m_data = reinterpret_cast<const char *>(sqlite3_value_text(value));
        v.m_size = static_cast<std::size_t>(sqlite3_value_bytes(value));
    };
    switch (sqlite3_value_type(value)) {
    case SQLITE_INTEGER:
        if (cls == ColumnClass::Decimal) {
            v.m_kind = ValueKind::Decimal;
            engineText();
        } else {
            v.m_kind = ValueKind::Integer;
            v.m_integer = sqlite3_value_int64(value);
        }
        break;
    case SQLITE_FLOAT:
        if (cls == ColumnClass::Decimal) {
            v.m_kind = ValueKind::Decimal;
            v.m_ownDigits = true;
            v.m_size = decimalText(sqlite3_value_double(value), v.m_digits);
        } else {
            v.m_kind = ValueKind::Float;
            v.m_real = sqlite3_value_double(value);
        }
        break;
    case SQLITE_TEXT:
        engineText();
        v.m_kind = ValueKind::Text;
        if (cls == ColumnClass::Temporal)
            if (auto dt = DateTime::parse(v.asText())) {
                v.m_kind = ValueKind::DateTime;
                v.m_dateTime = *dt;
                v.m_data = nullptr;
                v.m_size = 0;
            }
        break;
    case SQLITE_BLOB:
        v.m_kind = ValueKind::Bytes;
        v.m_data = static_cast<const char *>(sqlite3_value_blob(value));
        v.m_size = static_cast<std::size_t>(sqlite3_value_bytes(value));
        break;
    default:
        break;
    }
    return v;
}

std::string Statement::sql() const
{
    const char *s = sqlite3_sql(m_impl->stmt);
    return s ? s : "";
}

// ---------------------------------------------------------------------------------------------------------
// Transaction

Transaction::Transaction(Database &db) : m_db(&db)
{
    db.m_impl->execTrusted("BEGIN IMMEDIATE");
}

Transaction::Transaction(Transaction &&other) noexcept : m_db(std::exchange(other.m_db, nullptr)) {}

Transaction::~Transaction()
{
    if (m_db)
        noThrow(nullptr, [&] {
            m_db->m_impl->execTrusted("ROLLBACK");
            return true;
        });
}

void Transaction::commit()
{
    if (!m_db)
        throw DbError(ErrorKind::Usage, "the transaction has ended");
    m_db->m_impl->execTrusted("COMMIT");
    m_db = nullptr;
}

bool Transaction::tryCommit(DbError *error) noexcept
{
    return noThrow(error, [&] {
        commit();
        return true;
    });
}

void Transaction::rollback()
{
    if (!m_db)
        throw DbError(ErrorKind::Usage, "the transaction has ended");
    Database *db = std::exchange(m_db, nullptr);
    db->m_impl->execTrusted("ROLLBACK");
}

bool Transaction::tryRollback(DbError *error) noexcept
{
    return noThrow(error, [&] {
        rollback();
        return true;
    });
}

} // namespace qlkb::db
