#include "statement_policy.h"

#include "text_support.h"

#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>

namespace qlkb::db::detail {

namespace {

// PRAGMAs that only describe the schema or check the file; any argument is allowed.
constexpr std::array<std::string_view, 13> kIntrospectionPragmas = {
    "table_info",       "table_xinfo",       "index_list",      "index_info",  "index_xinfo",
    "foreign_key_list", "foreign_key_check", "integrity_check", "quick_check", "collation_list",
    "function_list",    "pragma_list",       "compile_options",
};

// Settings that may be read (no value given), never changed.
constexpr std::array<std::string_view, 12> kReadableSettings = {
    "user_version", "schema_version", "data_version", "application_id", "encoding",   "journal_mode",
    "foreign_keys", "page_size",      "page_count",   "freelist_count", "cache_size", "synchronous",
};

// The match ignores case, so "TABLE_INFO" and "table_info" both count as listed.
template <std::size_t N> bool listed(const std::array<std::string_view, N> &names, std::string_view name)
{
    return std::any_of(names.begin(), names.end(), [&](std::string_view n) { return equalsNoCase(n, name); });
}

std::string lowerCase(std::string_view text)
{
    std::string out(text);
    for (char &c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

std::optional<std::string> pragmaRefusal(const char *name, const char *value)
{
    const std::string_view n = name ? name : "";
    if (listed(kIntrospectionPragmas, n))
        return std::nullopt;
    if (listed(kReadableSettings, n)) {
        if (!value)
            return std::nullopt;
        return "refused: PRAGMA " + lowerCase(n) + " with a value";
    }
    return "refused: PRAGMA " + lowerCase(n);
}

// The argument is the verb the engine reports (BEGIN, COMMIT or ROLLBACK); every verb is refused,
// and only the hint in the message differs between opening and ending a transaction.
std::string transactionRefusal(const char *what)
{
    const std::string_view w = what ? what : "";
    if (w == "BEGIN")
        return "refused: BEGIN (transactions are opened with TransactionBegin)";
    return "refused: " + std::string(w) + " (transactions are ended with TransactionEnd)";
}

// The engine reports SAVEPOINT as BEGIN and ROLLBACK TO as ROLLBACK; any other verb, such as
// RELEASE, appears in the message as given.
std::string savepointRefusal(const char *what)
{
    const std::string_view w = what ? what : "";
    if (w == "BEGIN")
        return "refused: SAVEPOINT";
    if (w == "ROLLBACK")
        return "refused: ROLLBACK TO";
    return "refused: " + std::string(w);
}

// The statement named by a schema-changing action; null for any other action.
const char *schemaChangeOf(int action) noexcept
{
    switch (action) {
    case SQLITE_CREATE_INDEX:
        return "CREATE INDEX";
    case SQLITE_CREATE_TABLE:
        return "CREATE TABLE";
    case SQLITE_CREATE_TEMP_INDEX:
        return "CREATE TEMP INDEX";
    case SQLITE_CREATE_TEMP_TABLE:
        return "CREATE TEMP TABLE";
    case SQLITE_CREATE_TEMP_TRIGGER:
        return "CREATE TEMP TRIGGER";
    case SQLITE_CREATE_TEMP_VIEW:
        return "CREATE TEMP VIEW";
    case SQLITE_CREATE_TRIGGER:
        return "CREATE TRIGGER";
    case SQLITE_CREATE_VIEW:
        return "CREATE VIEW";
    case SQLITE_CREATE_VTABLE:
        return "CREATE VIRTUAL TABLE";
    case SQLITE_DROP_INDEX:
        return "DROP INDEX";
    case SQLITE_DROP_TABLE:
        return "DROP TABLE";
    case SQLITE_DROP_TEMP_INDEX:
        return "DROP TEMP INDEX";
    case SQLITE_DROP_TEMP_TABLE:
        return "DROP TEMP TABLE";
    case SQLITE_DROP_TEMP_TRIGGER:
        return "DROP TEMP TRIGGER";
    case SQLITE_DROP_TEMP_VIEW:
        return "DROP TEMP VIEW";
    case SQLITE_DROP_TRIGGER:
        return "DROP TRIGGER";
    case SQLITE_DROP_VIEW:
        return "DROP VIEW";
    case SQLITE_DROP_VTABLE:
        return "DROP VIRTUAL TABLE";
    case SQLITE_ALTER_TABLE:
        return "ALTER TABLE";
    default:
        return nullptr;
    }
}

// Loops because blanks and comments may alternate. A line comment stops at its newline, which the
// next pass skips as a blank, and an unterminated block comment runs to the terminating NUL. The
// text must be NUL-terminated.
const char *skipBlanksAndComments(const char *p) noexcept
{
    for (;;) {
        while (std::isspace(static_cast<unsigned char>(*p)))
            ++p;
        if (p[0] == '-' && p[1] == '-') {
            while (*p && *p != '\n')
                ++p;
        } else if (p[0] == '/' && p[1] == '*') {
            const char *end = std::strstr(p + 2, "*/");
            p = end ? end + 2 : p + std::strlen(p);
        } else {
            return p;
        }
    }
}

} // namespace

// Matches whole words only: "VACUUM;" matches VACUUM, while "VACUUMS" does not, because the next
// byte is a word character (bytes of 0x80 and above count as word characters). The length check
// keeps the comparison from reading past the NUL.
bool startsWithKeyword(const char *sql, std::string_view keyword) noexcept
{
    if (!sql)
        return false;
    const char *p = skipBlanksAndComments(sql);
    const std::size_t n = std::strlen(p);
    if (n < keyword.size() || !equalsNoCase(std::string_view(p, keyword.size()), keyword))
        return false;
    const unsigned char next = static_cast<unsigned char>(p[keyword.size()]);
    return !(std::isalnum(next) || next == '_' || next >= 0x80);
}

std::optional<std::string> refusalOf(SqlPolicy policy, int action, const char *arg1, const char *arg2,
                                     const char *runningSql)
{
    if (policy == SqlPolicy::Unrestricted)
        return std::nullopt;
    switch (action) {
    case SQLITE_ATTACH:
        // VACUUM copies the database through an attached file: the engine asks while running it, for
        // the target of INTO or, without INTO, for an empty name (a temporary file).
        if (startsWithKeyword(runningSql, "VACUUM"))
            return std::string(arg1 && *arg1 ? "refused: VACUUM INTO" : "refused: VACUUM");
        return std::string("refused: ATTACH");
    case SQLITE_DETACH:
        return std::string("refused: DETACH");
    case SQLITE_TRANSACTION:
        return transactionRefusal(arg1);
    case SQLITE_SAVEPOINT:
        return savepointRefusal(arg1);
    case SQLITE_PRAGMA:
        return pragmaRefusal(arg1, arg2);
    default:
        break;
    }
    // Under GuardedWithSchemaChanges a schema change passes; any other guarded policy refuses it
    // and names the statement, so SQLITE_DROP_TABLE yields "refused: DROP TABLE".
    if (const char *change = schemaChangeOf(action)) {
        if (policy == SqlPolicy::GuardedWithSchemaChanges)
            return std::nullopt;
        return "refused: " + std::string(change);
    }
    // Reads, writes (those of the schema tables come with a schema change, which the engine asks about
    // separately; it refuses direct ones itself), functions, ANALYZE, REINDEX and recursive queries.
    return std::nullopt;
}

} // namespace qlkb::db::detail
