/*
 * Runs Jet-dialect expressions through Database::prepareJet on an empty SQLite database in a
 * temporary directory and checks the single value each select returns. The fixture's eval wraps an
 * expression in a select and reads the first column of the first row. The cases cover null
 * handling, text functions that count characters rather than bytes, date arithmetic, conversions,
 * and bad arguments that must end in an engine error.
 */
#include "db/database.h"
#include "test_support/temp_dir.h"

#include <gtest/gtest.h>

#include <ctime>

using namespace qlkb::db;
using qlkb::test::sqliteConnection;
using qlkb::test::TempDir;

namespace {

class JetFunctions : public ::testing::Test
{
protected:
    TempDir dir;
    Database db{sqliteConnection(dir.emptyDatabase())};

    // EXPECT rather than ASSERT lets the loop over cases go on when one expression gives no row.
    Value eval(const std::string &jetExpression)
    {
        auto st = db.prepareJet("select " + jetExpression);
        EXPECT_TRUE(st.step()) << jetExpression;
        return st.value(0);
    }
};

// The local date as YYYY-MM-DD, which is how date() and now() are expected to begin. localtime_r
// fills a tm owned by the caller, and 16 bytes hold the 10 characters plus the terminator.
std::string today()
{
    const std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    char buf[16];
    std::strftime(buf, sizeof buf, "%Y-%m-%d", &tm);
    return buf;
}

} // namespace

TEST_F(JetFunctions, GiveJetResults)
{
    struct Case
    {
        const char *expr;
        Value expected;
    };
    // Worked cases: DateAdd by one month from 2026-01-31 clamps to 2026-02-28, and DateDiff in
    // days counts midnights crossed, so 23:59 to 00:01 the next day is 1. CInt rounds halves to
    // even (2.5 gives 2, 3.5 gives 4), IsNull yields -1 for true, and & with a null operand gives
    // null.
    const Case cases[] = {
        {"Nz(null)", Value::text("")},
        {"Nz(null, 5)", Value::integer(5)},
        {"Nz('a', 5)", Value::text("a")},
        {"IIf(2 > 1, 'yes', 'no')", Value::text("yes")},
        {"IIf(0, 'yes', 'no')", Value::text("no")},
        {"Len('订单编号')", Value::integer(4)},
        {"Len(null)", Value()},
        {"Left('订单编号', 2)", Value::text("订单")},
        {"Right('订单编号', 3)", Value::text("单编号")},
        {"Right('ab', 5)", Value::text("ab")},
        {"Mid('abcdef', 2, 3)", Value::text("bcd")},
        {"Mid('订单编号', 3)", Value::text("编号")},
        {"Trim('  a b  ')", Value::text("a b")},
        {"UCase('abc订')", Value::text("ABC订")},
        {"LCase('ABC')", Value::text("abc")},
        {"InStr('abcabc', 'c')", Value::integer(3)},
        {"InStr(4, 'abcabc', 'c')", Value::integer(6)},
        {"Year('2026-12-12 08:30:00')", Value::integer(2026)},
        {"Month(#3/4/2026#)", Value::integer(3)},
        {"Day('2026-12-12')", Value::integer(12)},
        {"Hour('2026-12-12 08:30:00')", Value::integer(8)},
        {"Weekday('2026-12-12')", Value::integer(7)},
        {"DateAdd('d', 1, '2026-12-31 10:00:00')", Value::text("2027-01-01 10:00:00")},
        {"DateAdd('m', 1, '2026-01-31')", Value::text("2026-02-28 00:00:00")},
        {"DateAdd('yyyy', -1, '2024-02-29')", Value::text("2023-02-28 00:00:00")},
        {"DateAdd('h', -3, '2026-01-01 01:00:00')", Value::text("2025-12-31 22:00:00")},
        {"DateAdd('ww', 2, '2026-12-01')", Value::text("2026-12-15 00:00:00")},
        {"DateDiff('d', '2026-12-01 23:59:00', '2026-12-02 00:01:00')", Value::integer(1)},
        {"DateDiff('d', '2026-12-10', '2026-12-01')", Value::integer(-9)},
        {"DateDiff('m', '2026-01-31', '2026-02-01')", Value::integer(1)},
        {"DateDiff('yyyy', '2026-12-31', '2027-01-01')", Value::integer(1)},
        {"DateDiff('h', '2026-12-01 10:59:00', '2026-12-01 11:00:00')", Value::integer(1)},
        {"DateDiff('n', '2026-12-01 10:00:59', '2026-12-01 10:01:00')", Value::integer(1)},
        {"DateDiff('ww', '2026-12-12', '2026-12-13')", Value::integer(1)},
        {"DateDiff('ww', '1969-12-27', '1969-12-28')", Value::integer(1)},
        {"DateDiff('ww', '1969-12-28', '1970-01-04')", Value::integer(1)},
        {"DatePart('q', '2026-08-01')", Value::integer(3)},
        {"CInt(2.5)", Value::integer(2)},
        {"CInt(3.5)", Value::integer(4)},
        {"CStr(12)", Value::text("12")},
        {"Int(-2.5)", Value::integer(-3)},
        {"Val('12.5kg')", Value::real(12.5)},
        {"Val('x')", Value::integer(0)},
        {"IsNull(null)", Value::integer(-1)},
        {"'a' & null & 'b'", Value()},
    };
    for (const auto &c : cases)
        EXPECT_EQ(eval(c.expr), c.expected) << c.expr;
}

TEST_F(JetFunctions, BadArgumentsFailWithAnErrorInsteadOfAWrongValue)
{
    for (const char *expr :
         {"Year('yesterday')", "DateAdd('fortnight', 1, '2026-12-01')", "Left('abc', -1)", "Mid('abc', 0)",
          "DateAdd('yyyy', 9000, '2026-12-01')", "CInt('abc')", "CInt(1e300)"}) {
        auto st = db.prepareJet(std::string("select ") + expr);
        // err starts as Usage, so a later check for Engine proves that tryStep wrote the error.
        DbError err(ErrorKind::Usage, "");
        EXPECT_EQ(st.tryStep(&err), StepResult::Error) << expr;
        EXPECT_EQ(err.kind(), ErrorKind::Engine) << expr;
    }
}

TEST_F(JetFunctions, TodayHasNoTimeOfDayAndNowHasOne)
{
    EXPECT_EQ(eval("date()"), Value::text(today() + " 00:00:00"));
    const std::string now = eval("now()").toText();
    // 19 characters is the YYYY-MM-DD HH:MM:SS form.
    EXPECT_EQ(now.size(), 19u);
    EXPECT_EQ(now.substr(0, 10), today());
    // A bare time carries the date part 1899-12-30, the same date the translator gives a time-only
    // literal.
    EXPECT_EQ(eval("time()").toText().substr(0, 11), "1899-12-30 ");
}
