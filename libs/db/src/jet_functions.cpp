/*
 * Registers SQLite scalar functions named after Jet SQL functions, so translated queries can call
 * them on a SQLite connection. Date-time values travel as text: dateArg parses each argument into
 * a DateTime, arithmetic runs on day numbers or seconds counted from 1970-01-01, and
 * resultDateTime writes text back. Text functions count UTF-8 characters, not bytes. Most
 * functions return null for a null argument and report bad input through sqlite3_result_error with
 * Jet-style messages. registerJetFunctions must run on each connection before its queries use
 * these names.
 */
#include "sqlite_support.h"

#include "db/value.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

namespace qlkb::db::detail {

namespace {

using namespace std::chrono;

// ---- helpers ------------------------------------------------------------------------------------------

DateTime localNow()
{
    // localtime_r gives local wall-clock time; tm_year counts from 1900 and tm_mon from 0, hence
    // the offsets.
    const std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    return DateTime{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
}

void resultDateTime(sqlite3_context *ctx, const DateTime &d)
{
    const std::string s = d.toString();
    // SQLITE_TRANSIENT makes SQLite copy the text, which is needed because s is destroyed when
    // this returns.
    sqlite3_result_text(ctx, s.c_str(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
}

void resultText(sqlite3_context *ctx, std::string_view s)
{
    sqlite3_result_text(ctx, s.data(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
}

bool anyNull(int argc, sqlite3_value **argv)
{
    for (int i = 0; i < argc; ++i)
        if (sqlite3_value_type(argv[i]) == SQLITE_NULL)
            return true;
    return false;
}

std::string_view textOf(sqlite3_value *v)
{
    // Text is fetched before the byte count so that the count is that of the UTF-8 form; numbers
    // come back as their text, and a null pointer gives an empty view.
    const auto *p = reinterpret_cast<const char *>(sqlite3_value_text(v));
    return p ? std::string_view(p, static_cast<std::size_t>(sqlite3_value_bytes(v))) : std::string_view();
}

// Byte offsets of UTF-8 characters: offset of character index n (clamped to the end).
std::size_t charOffset(std::string_view s, std::int64_t n)
{
    std::size_t i = 0;
    // Each step passes one lead byte and any continuation bytes (10xxxxxx), so the two-byte 'é'
    // counts as one character. An n past the end stops at s.size().
    while (i < s.size() && n > 0) {
        ++i;
        while (i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80)
            ++i;
        --n;
    }
    return i;
}

std::int64_t charCount(std::string_view s)
{
    std::int64_t n = 0;
    // Counts only non-continuation bytes, which is one per UTF-8 character.
    for (char c : s)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80)
            ++n;
    return n;
}

// A date-time argument: stored text ('YYYY-MM-DD[ HH:MM[:SS]]') or a time alone ('HH:MM[:SS]').
std::optional<DateTime> dateArg(sqlite3_value *v)
{
    const std::string_view t = textOf(v);
    if (auto d = DateTime::parse(t))
        return d;
    // A 5- or 8-character text is tried as 'HH:MM' or 'HH:MM:SS' on the zero day 1899-12-30, the
    // same day that fnTime uses.
    if (t.size() == 5 || t.size() == 8)
        if (auto d = DateTime::parse("1899-12-30 " + std::string(t)))
            return d;
    return std::nullopt;
}

// Whether a double converts to a 64-bit integer without overflow.
bool fitsInteger(double d)
{
    // The bounds sit just inside the int64 range (about 9.22e18), so the casts that follow are
    // defined. NaN and infinities fail.
    return std::isfinite(d) && d >= -9.2e18 && d <= 9.2e18;
}

void overflow(sqlite3_context *ctx)
{
    sqlite3_result_error(ctx, "Overflow", -1);
}

void mismatch(sqlite3_context *ctx)
{
    sqlite3_result_error(ctx, "Data type mismatch in criteria expression.", -1);
}
void badCall(sqlite3_context *ctx)
{
    sqlite3_result_error(ctx, "Invalid procedure call or argument.", -1);
}

std::int64_t dayNumber(const DateTime &d)
{
    // Days since 1970-01-01 in the std::chrono civil calendar, negative for earlier dates.
    return sys_days(year(d.year) / month(static_cast<unsigned>(d.month)) / day(static_cast<unsigned>(d.day)))
        .time_since_epoch()
        .count();
}

DateTime fromDayNumber(std::int64_t n, const DateTime &timeOfDay)
{
    const year_month_day ymd{sys_days(days(n))};
    return DateTime{static_cast<int>(ymd.year()),
                    static_cast<int>(static_cast<unsigned>(ymd.month())),
                    static_cast<int>(static_cast<unsigned>(ymd.day())),
                    timeOfDay.hour,
                    timeOfDay.minute,
                    timeOfDay.second};
}

std::int64_t secondsOf(const DateTime &d)
{
    return dayNumber(d) * 86400 + d.hour * 3600 + d.minute * 60 + d.second;
}

DateTime fromSeconds(std::int64_t s)
{
    // Division truncates toward zero, so a negative remainder moves down one day: s = -1 gives day
    // -1 with 86399 seconds, which is 1969-12-31 23:59:59.
    std::int64_t dayNo = s / 86400, rest = s % 86400;
    if (rest < 0) {
        rest += 86400;
        --dayNo;
    }
    return fromDayNumber(dayNo, DateTime{0, 0, 0, static_cast<int>(rest / 3600),
                                         static_cast<int>(rest / 60 % 60), static_cast<int>(rest % 60)});
}

enum class Interval { Year, Quarter, Month, DayOfYear, Day, Weekday, Week, Hour, Minute, Second, Bad };

Interval intervalOf(sqlite3_value *v)
{
    // Codes match case-insensitively; anything else, including empty text, is Bad.
    std::string s(textOf(v));
    for (char &c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (s == "yyyy")
        return Interval::Year;
    if (s == "q")
        return Interval::Quarter;
    if (s == "m")
        return Interval::Month;
    if (s == "y")
        return Interval::DayOfYear;
    if (s == "d")
        return Interval::Day;
    if (s == "w")
        return Interval::Weekday;
    if (s == "ww")
        return Interval::Week;
    if (s == "h")
        return Interval::Hour;
    if (s == "n")
        return Interval::Minute;
    if (s == "s")
        return Interval::Second;
    return Interval::Bad;
}

// Weekday 1 (Sunday) .. 7 (Saturday).
int weekdayOf(const DateTime &d)
{
    // Day 0 (1970-01-01) is a Thursday: ((0 % 7) + 11) % 7 + 1 = 5. The added 7 offsets the
    // negative C++ remainder, so day -1 gives 4, a Wednesday.
    return static_cast<int>(((dayNumber(d) % 7) + 7 + 4) % 7) + 1;
}

// ---- date and time ------------------------------------------------------------------------------------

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

// Field points to a DateTime member, so one body serves year() through second().
template <int DateTime::*Field> void fnPart(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL)
        return sqlite3_result_null(ctx);
    const auto d = dateArg(argv[0]);
    if (!d)
        return mismatch(ctx);
    sqlite3_result_int(ctx, (*d).*Field);
}

void fnWeekday(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL)
        return sqlite3_result_null(ctx);
    const auto d = dateArg(argv[0]);
    if (!d)
        return mismatch(ctx);
    sqlite3_result_int(ctx, weekdayOf(*d));
}

DateTime addMonths(DateTime d, std::int64_t months)
{
    // Months are counted from year 0, so a carry across years takes one division. For example,
    // 2021-01-31 plus 1 gives 24253, which is 2021-02, and the day is then clamped to the month's
    // end, giving 2021-02-28.
    const std::int64_t total = d.year * 12LL + (d.month - 1) + months;
    d.year = static_cast<int>(total / 12);
    d.month = static_cast<int>(total % 12) + 1;
    const year_month_day_last monthEnd(year(d.year), month_day_last(month(static_cast<unsigned>(d.month))));
    d.day = std::min(d.day, static_cast<int>(static_cast<unsigned>(monthEnd.day())));
    return d;
}

// DateAdd(interval, number, date)
void fnDateAdd(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    if (anyNull(argc, argv))
        return sqlite3_result_null(ctx);
    // The interval is checked before the date, so an unknown interval is reported even when the
    // date is also bad.
    const Interval in = intervalOf(argv[0]);
    const auto d = dateArg(argv[2]);
    if (in == Interval::Bad)
        return badCall(ctx);
    if (!d)
        return mismatch(ctx);
    const double number = sqlite3_value_double(argv[1]);
    // Keeping |number| within 1e7 keeps n * 86400 and the month products far from int64 overflow.
    // The cast then truncates, so 1.9 adds one unit.
    if (!std::isfinite(number) || std::fabs(number) > 1e7)
        return badCall(ctx);
    const auto n = static_cast<std::int64_t>(number);
    DateTime r;
    switch (in) {
    case Interval::Year:
        r = addMonths(*d, n * 12);
        break;
    case Interval::Quarter:
        r = addMonths(*d, n * 3);
        break;
    case Interval::Month:
        r = addMonths(*d, n);
        break;
    case Interval::Week:
        r = fromSeconds(secondsOf(*d) + n * 7 * 86400);
        break;
    case Interval::Hour:
        r = fromSeconds(secondsOf(*d) + n * 3600);
        break;
    case Interval::Minute:
        r = fromSeconds(secondsOf(*d) + n * 60);
        break;
    case Interval::Second:
        r = fromSeconds(secondsOf(*d) + n);
        break;
    // Day, day-of-year and weekday all add whole days in seconds, which keeps the time of day.
    default: // d, y, w: days
        r = fromSeconds(secondsOf(*d) + n * 86400);
        break;
    }
    // A result that DateTime::isValid rejects is reported as an invalid call instead of being
    // returned.
    if (!r.isValid())
        return badCall(ctx);
    resultDateTime(ctx, r);
}

// DateDiff(interval, date1, date2): the number of interval boundaries between the two dates.
void fnDateDiff(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    if (anyNull(argc, argv))
        return sqlite3_result_null(ctx);
    const Interval in = intervalOf(argv[0]);
    const auto a = dateArg(argv[1]);
    const auto b = dateArg(argv[2]);
    if (in == Interval::Bad)
        return badCall(ctx);
    if (!a || !b)
        return mismatch(ctx);
    std::int64_t r = 0;
    switch (in) {
    // Only calendar fields count, not elapsed time: 2020-12-31 to 2021-01-01 is 1 year, 1 quarter
    // and 1 month.
    case Interval::Year:
        r = b->year - a->year;
        break;
    case Interval::Quarter:
        r = (b->year * 4LL + (b->month - 1) / 3) - (a->year * 4LL + (a->month - 1) / 3);
        break;
    case Interval::Month:
        r = (b->year * 12LL + b->month) - (a->year * 12LL + a->month);
        break;
    case Interval::Weekday: // whole weeks between the dates
        // Division truncates toward zero, so 13 days gives 1 and -13 gives -1.
        r = (dayNumber(*b) - dayNumber(*a)) / 7;
        break;
    case Interval::Week: { // Sundays crossed
        // Weeks since the Sunday 1970-01-04 (day 3), counted down to the past as well.
        auto sunday = [](const DateTime &d) { return (dayNumber(d) - (weekdayOf(d) - 1) - 3) / 7; };
        // Subtracting weekdayOf - 1 moves to the Sunday on or before d, so the division is exact:
        // Thursday 1970-01-01 maps to the Sunday at day -4, which is week -1.
        r = sunday(*b) - sunday(*a);
        break;
    }
    // Whole clock hours are counted, so 10:59 to 11:00 on one day is 1 hour; minutes work
    // likewise.
    case Interval::Hour:
        r = (dayNumber(*b) * 24 + b->hour) - (dayNumber(*a) * 24 + a->hour);
        break;
    case Interval::Minute:
        r = (dayNumber(*b) * 1440 + b->hour * 60 + b->minute) -
            (dayNumber(*a) * 1440 + a->hour * 60 + a->minute);
        break;
    case Interval::Second:
        r = secondsOf(*b) - secondsOf(*a);
        break;
    default: // d, y
        r = dayNumber(*b) - dayNumber(*a);
        break;
    }
    sqlite3_result_int64(ctx, r);
}

// DatePart(interval, date)
void fnDatePart(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    if (anyNull(argc, argv))
        return sqlite3_result_null(ctx);
    const Interval in = intervalOf(argv[0]);
    const auto d = dateArg(argv[1]);
    if (in == Interval::Bad)
        return badCall(ctx);
    if (!d)
        return mismatch(ctx);
    const DateTime jan1{d->year, 1, 1, 0, 0, 0};
    // Counts from 1: January 1 gives 1, and December 31 of a leap year gives 366.
    const std::int64_t dayOfYear = dayNumber(*d) - dayNumber(jan1) + 1;
    std::int64_t r = 0;
    switch (in) {
    case Interval::Year:
        r = d->year;
        break;
    case Interval::Quarter:
        r = (d->month - 1) / 3 + 1;
        break;
    case Interval::Month:
        r = d->month;
        break;
    case Interval::DayOfYear:
        r = dayOfYear;
        break;
    case Interval::Day:
        r = d->day;
        break;
    case Interval::Weekday:
        r = weekdayOf(*d);
        break;
    case Interval::Week:
        // Weeks start on Sunday, and week 1 holds January 1. In a year starting on a Thursday
        // (weekday 5), Sunday January 4 gives (3 + 4) / 7 + 1 = 2.
        r = (dayOfYear - 1 + (weekdayOf(jan1) - 1)) / 7 + 1;
        break;
    case Interval::Hour:
        r = d->hour;
        break;
    case Interval::Minute:
        r = d->minute;
        break;
    case Interval::Second:
        r = d->second;
        break;
    case Interval::Bad:
        break;
    }
    sqlite3_result_int64(ctx, r);
}

// ---- text ---------------------------------------------------------------------------------------------

// Nz(value[, default]): the value, or the default ('' without one) for null.
void fnNz(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    if (sqlite3_value_type(argv[0]) != SQLITE_NULL)
        return sqlite3_result_value(ctx, argv[0]);
    // A given default is returned as is, whatever its type.
    if (argc > 1)
        return sqlite3_result_value(ctx, argv[1]);
    resultText(ctx, "");
}

void fnIsNull(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    // Null gives -1, not 1; anything else gives 0.
    sqlite3_result_int(ctx, sqlite3_value_type(argv[0]) == SQLITE_NULL ? -1 : 0);
}

void fnLen(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL)
        return sqlite3_result_null(ctx);
    sqlite3_result_int64(ctx, charCount(textOf(argv[0])));
}

void fnLeft(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    if (anyNull(argc, argv))
        return sqlite3_result_null(ctx);
    const std::int64_t n = sqlite3_value_int64(argv[1]);
    // A negative count is an error, while a count past the end returns the whole text.
    if (n < 0)
        return badCall(ctx);
    const std::string_view s = textOf(argv[0]);
    resultText(ctx, s.substr(0, charOffset(s, n)));
}

void fnRight(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    if (anyNull(argc, argv))
        return sqlite3_result_null(ctx);
    const std::int64_t n = sqlite3_value_int64(argv[1]);
    if (n < 0)
        return badCall(ctx);
    const std::string_view s = textOf(argv[0]);
    const std::int64_t total = charCount(s);
    // Skips the first total - n characters, clamped at 0: Right('abcde', 2) gives 'de', and an n
    // beyond the length gives the whole text.
    resultText(ctx, s.substr(charOffset(s, std::max<std::int64_t>(0, total - n))));
}

// Mid(text, start[, length]), start counting from 1.
void fnMid(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    if (anyNull(argc, argv))
        return sqlite3_result_null(ctx);
    const std::int64_t start = sqlite3_value_int64(argv[1]);
    // Without a length the rest of the text is taken. A start past the end gives '', because
    // charOffset clamps.
    const std::int64_t length = argc > 2 ? sqlite3_value_int64(argv[2]) : INT64_MAX;
    if (start < 1 || length < 0)
        return badCall(ctx);
    const std::string_view s = textOf(argv[0]);
    const std::size_t from = charOffset(s, start - 1);
    const std::string_view rest = s.substr(from);
    resultText(ctx, rest.substr(0, charOffset(rest, length)));
}

template <int (*Convert)(int)> void fnCase(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL)
        return sqlite3_result_null(ctx);
    std::string s(textOf(argv[0]));
    for (char &c : s)
        if (static_cast<unsigned char>(c) < 0x80)
            c = static_cast<char>(Convert(static_cast<unsigned char>(c)));
    resultText(ctx, s);
}

// InStr(start, text, search): position (from 1) of search in text at or after start, 0 when absent.
void fnInStr3(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    if (anyNull(argc, argv))
        return sqlite3_result_null(ctx);
    const std::int64_t start = sqlite3_value_int64(argv[0]);
    if (start < 1)
        return badCall(ctx);
    const std::string_view s = textOf(argv[1]);
    const std::string_view what = textOf(argv[2]);
    // The search runs on bytes from the start character's offset, and the hit is turned back into
    // a character position. In 'héllo', 'l' sits at byte 3 and is reported as 3, since 'hé' has 2
    // characters.
    const std::size_t from = charOffset(s, start - 1);
    const auto at = s.find(what, from);
    sqlite3_result_int64(ctx, at == std::string_view::npos ? 0 : charCount(s.substr(0, at)) + 1);
}

// ---- conversions --------------------------------------------------------------------------------------

void fnCStr(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL)
        return sqlite3_result_null(ctx);
    resultText(ctx, textOf(argv[0]));
}

// CInt / CLng: rounds half to even, as Jet does.
void fnCInt(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL)
        return sqlite3_result_null(ctx);
    // sqlite3_value_numeric_type also converts numeric-looking text, so '12' gives 12 and 'abc'
    // gives a type mismatch. Integers pass through unrounded.
    if (sqlite3_value_numeric_type(argv[0]) == SQLITE_INTEGER)
        return sqlite3_result_int64(ctx, sqlite3_value_int64(argv[0]));
    if (sqlite3_value_numeric_type(argv[0]) != SQLITE_FLOAT)
        return mismatch(ctx);
    // nearbyint follows the current rounding mode, which rounds halves to even by default: 2.5
    // gives 2 and 3.5 gives 4.
    const double rounded = std::nearbyint(sqlite3_value_double(argv[0]));
    if (!fitsInteger(rounded))
        return overflow(ctx);
    sqlite3_result_int64(ctx, static_cast<std::int64_t>(rounded));
}

void fnCDbl(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL)
        return sqlite3_result_null(ctx);
    const int t = sqlite3_value_numeric_type(argv[0]);
    if (t != SQLITE_INTEGER && t != SQLITE_FLOAT)
        return mismatch(ctx);
    sqlite3_result_double(ctx, sqlite3_value_double(argv[0]));
}

// Int(x): the largest integer not above x.
void fnInt(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL)
        return sqlite3_result_null(ctx);
    if (sqlite3_value_numeric_type(argv[0]) == SQLITE_INTEGER)
        return sqlite3_result_int64(ctx, sqlite3_value_int64(argv[0]));
    // floor rounds toward minus infinity, so -1.5 gives -2.
    const double d = std::floor(sqlite3_value_double(argv[0]));
    if (!fitsInteger(d))
        return sqlite3_result_double(ctx, d); // beyond 64 bits (or not a number) it stays a float
    sqlite3_result_int64(ctx, static_cast<std::int64_t>(d));
}

// Val(text): the number at the start of the text, 0 when there is none.
void fnVal(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    // A null argument reads as empty text and so gives 0, like any text without a leading number.
    const std::string s(textOf(argv[0]));
    char *end = nullptr;
    const double d = std::strtod(s.c_str(), &end);
    if (end == s.c_str() || !std::isfinite(d))
        return sqlite3_result_int(ctx, 0);
    // Whole values below 9e15 in magnitude come back as integers: '12abc' gives 12, while '1.5'
    // stays the float 1.5.
    if (d == std::floor(d) && std::fabs(d) < 9e15)
        return sqlite3_result_int64(ctx, static_cast<std::int64_t>(d));
    sqlite3_result_double(ctx, d);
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
    // SQLite matches function names case-insensitively, so lower-case names serve any spelling. nz
    // and mid are listed once per argument count, and the shared function checks argc. now, date
    // and time read the clock, so they are not deterministic.
    static constexpr Fn kFunctions[] = {
        {"now", 0, fnNow, false},
        {"date", 0, fnDate, false},
        {"time", 0, fnTime, false},
        {"year", 1, fnPart<&DateTime::year>, true},
        {"month", 1, fnPart<&DateTime::month>, true},
        {"day", 1, fnPart<&DateTime::day>, true},
        {"hour", 1, fnPart<&DateTime::hour>, true},
        {"minute", 1, fnPart<&DateTime::minute>, true},
        {"second", 1, fnPart<&DateTime::second>, true},
        {"weekday", 1, fnWeekday, true},
        {"dateadd", 3, fnDateAdd, true},
        {"datediff", 3, fnDateDiff, true},
        {"datepart", 2, fnDatePart, true},
        {"nz", 1, fnNz, true},
        {"nz", 2, fnNz, true},
        {"jet_isnull", 1, fnIsNull, true},
        {"len", 1, fnLen, true},
        // Left, Right and IsNull are SQLite keywords: the translator renames the calls.
        {"jet_left", 2, fnLeft, true},
        {"jet_right", 2, fnRight, true},
        {"mid", 2, fnMid, true},
        {"mid", 3, fnMid, true},
        {"ucase", 1, fnCase<std::toupper>, true},
        {"lcase", 1, fnCase<std::tolower>, true},
        {"instr", 3, fnInStr3, true},
        {"cstr", 1, fnCStr, true},
        {"cint", 1, fnCInt, true},
        {"clng", 1, fnCInt, true},
        {"cdbl", 1, fnCDbl, true},
        {"int", 1, fnInt, true},
        {"val", 1, fnVal, true},
    };
    for (const Fn &f : kFunctions) {
        // All are free of side effects, so views and triggers may use them on a connection that does not
        // trust its schema.
        const int flags = SQLITE_UTF8 | SQLITE_INNOCUOUS | (f.deterministic ? SQLITE_DETERMINISTIC : 0);
        // The first failure is returned at once, and functions registered before it stay on the
        // connection.
        if (const int rc = sqlite3_create_function_v2(db, f.name, f.args, flags, nullptr, f.fn, nullptr,
                                                      nullptr, nullptr);
            rc != SQLITE_OK)
            return rc;
    }
    return SQLITE_OK;
}

} // namespace qlkb::db::detail
