#include "SqliteSupport.h"

#include "db/Value.h"

#include <ctime>
#include <string>

namespace qlkb::db::detail {

namespace {

DateTime localNow()
{
    const std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    return DateTime{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
}

void resultDateTime(sqlite3_context *ctx, const DateTime &d)
{
    const std::string s = d.toString();
    sqlite3_result_text(ctx, s.c_str(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
}

// now(): the local date and time.
void fnNow(sqlite3_context *ctx, int, sqlite3_value **)
{
    resultDateTime(ctx, localNow());
}

// date(): today at midnight, so that it equals only stored values without a time of day.
void fnDate(sqlite3_context *ctx, int, sqlite3_value **)
{
    DateTime d = localNow();
    d.hour = d.minute = d.second = 0;
    resultDateTime(ctx, d);
}

// time(): the time of day on the zero day, as a time-only value is stored.
void fnTime(sqlite3_context *ctx, int, sqlite3_value **)
{
    DateTime d = localNow();
    d.year = 1899;
    d.month = 12;
    d.day = 30;
    resultDateTime(ctx, d);
}

} // namespace

int registerJetFunctions(sqlite3 *db) noexcept
{
    struct Fn
    {
        const char *name;
        int args;
        void (*fn)(sqlite3_context *, int, sqlite3_value **);
        bool deterministic;
    };
    static constexpr Fn fns[] = {
        {"now", 0, fnNow, false},
        {"date", 0, fnDate, false},
        {"time", 0, fnTime, false},
    };
    for (const Fn &f : fns) {
        const int flags = SQLITE_UTF8 | (f.deterministic ? SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS : 0);
        if (const int rc = sqlite3_create_function_v2(db, f.name, f.args, flags, nullptr, f.fn, nullptr,
                                                      nullptr, nullptr);
            rc != SQLITE_OK)
            return rc;
    }
    return SQLITE_OK;
}

} // namespace qlkb::db::detail
