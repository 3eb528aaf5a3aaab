// Every statement the board system sends to the board database, run through the database layer on a small
// fixture database, with its expected effect.
#include "all_rows.h"
#include "database_core/board_database.h"
#include "database_core/board_rules.h"
#include "db/jet_translator.h"
#include "test_support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <set>

using namespace qlkb;

namespace {

// Local date `offset` days from today, with the given time of day, in the stored format.
std::string day(int offset, const char *time = "00:00:00")
{
    using namespace std::chrono;
    // Today comes from the wall clock at each call, so every date the tests build, and every check
    // against date(), is relative to the day the test runs.
    const std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    // The local calendar fields become a day count, so adding the offset crosses month and year
    // ends by arithmetic: an offset of -1 on the first of March gives the last day of February,
    // and +3 on 30 December gives 2 January of the next year.
    const sys_days d = sys_days(year(tm.tm_year + 1900) / month(static_cast<unsigned>(tm.tm_mon + 1)) /
                                std::chrono::day(static_cast<unsigned>(tm.tm_mday))) +
                       days(offset);
    const year_month_day ymd(d);
    char buf[40];
    // The date is zero-padded and the time text follows after one blank, so day(3, "15:00:00")
    // gives the date three days ahead with 15:00:00; the tests take the first ten characters when
    // they want the date alone.
    std::snprintf(buf, sizeof buf, "%04d-%02u-%02u %s", static_cast<int>(ymd.year()),
                  static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()), time);
    return buf;
}

// Each test gets its own folder and a freshly created board database, so rows added by one test
// never reach another.
class BoardStatements : public ::testing::Test
{
protected:
    test::TempDir dir{"qlkb-statements"};
    // Held in an optional so it can be opened in SetUp once the file exists, and closed in
    // TearDown before the folder it lives in is removed.
    std::optional<db::Database> database;

    void SetUp() override
    {
        // Registered before any Jet text is prepared, so the board's page rewrite applies to every
        // prepareJet call of the test.
        boarddb::registerBoardRules();
        const std::string file = dir.file("QLBillboard.db");
        // The file gets the board schema first; the connection opened next sees its tables, views
        // and seeded rows.
        boarddb::createBoardDatabase(file);
        database.emplace(test::sqliteConnection(file));
    }
    void TearDown() override { database.reset(); }

    db::Database &db() { return *database; }

    // Adds an order through parameters; returns its id.
    std::int64_t order(const std::string &number, const db::Value &due, int quantity = 100, int stepsDone = 0,
                       const db::Value &good = {}, const db::Value &rejected = {},
                       const std::string &ordered = day(-10, "09:00:00"), const std::string &line = "一号线")
    {
        // Plain prepare, not prepareJet: the text runs without Jet translation. The binds below
        // follow this column list one for one, seventeen parameters counted from zero, so a column
        // added here needs its bind in the same place.
        auto st = db().prepare(
            "INSERT INTO orderform (订单编号, 交货日期, 订单数量, 下单日期, 产线, 合格数量, 不合格数量, "
            "工序1, 工序2, 工序3, 工序4, 工序5, 工序6, 工序7, 工序8, 工序9, 图片字段) "
            "VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)");
        int p = 0;
        st.bind(p++, db::Value::text(number));
        st.bind(p++, due);
        st.bind(p++, db::Value::integer(quantity));
        st.bind(p++, db::Value::text(ordered));
        st.bind(p++, db::Value::text(line));
        st.bind(p++, good);
        st.bind(p++, rejected);
        // Steps 1 to stepsDone are yes and the rest no: stepsDone 4 marks 工序1 to 工序4, 9 marks all
        // nine and 0 marks none.
        for (int step = 1; step <= 9; ++step)
            st.bind(p++, db::Value::boolean(step <= stepsDone));
        // Every order gets a small non-null picture, which the picture-clearing test counts.
        st.bind(p++, db::Value::bytes({0xFF, 0xD8, 0xFF, 0xD9}));
        st.execute();
        return db().lastInsertId();
    }

    // Runs a Jet text as a client sends it; returns every row.
    dbtest::Rows open(const std::string &jet) { return dbtest::allRows(db().prepareJet(jet)); }

    // Returns what execute reports, which the tests compare with the number of rows changed.
    std::int64_t exec(const std::string &jet) { return db().prepareJet(jet).execute(); }

    // A set, so the checks ignore row order and only which order numbers are left matters.
    std::set<std::string> numbers()
    {
        std::set<std::string> out;
        for (const auto &row : open("select 订单编号 from orderform"))
            out.insert(row[0].toText());
        return out;
    }
};

} // namespace

// The statements run in array order, so the deletes near the end meet a table the earlier deletes
// have already thinned; only that each one prepares and steps to Done is checked, not its rows.
TEST_F(BoardStatements, EveryStatementOfTheBoardRuns)
{
    order("A", db::Value::text(day(0)));
    order("B", db::Value::text(day(3)), 50, 9);
    const char *statements[] = {
        "select count(*) as cnt from abc",
        "select top 20 * from abc order by 下单日期,id",
        "select top 20 * from abc where (id not in (select top 20 id from abc order by 完成率 desc,id)) "
        "order by "
        "完成率 desc,id",
        "select * from 总体统计",
        "select * from 统计_产线",
        "select * from 统计_型号",
        "select * from 统计_客户",
        "select * from 按月下单交付",
        "SELECT * From abc",
        "select msg from marquee where id=1",
        "update marquee set msg='今日加班' where id=1",
        "select field_name,DispName,width,IFDisp,show_order from fieldset order by show_order desc",
        "select Field_Name,dic from FieldSet where Enable_dic",
        "SELECT * From FieldSet order by id",
        "select field_name from fieldset;",
        "select * from qx where 用户='admin'",
        "update qx set 密码='MTIz' where 用户='admin'",
        "SELECT * From qx",
        "SELECT * From orderform",
        "delete from orderform where 交货日期=date()",
        "delete from orderform where 交货日期<date()",
        "delete from orderform where 工序9",
        "update orderform set 图片字段=null;",
        "delete from orderform",
        "select * from orderform where 1=2",
    };
    for (const char *sql : statements) {
        // A placeholder that the try calls fill on failure, so the messages below show the
        // database's reason.
        db::DbError err(db::ErrorKind::Usage, "");
        auto st = db().tryPrepareJet(sql, &err);
        ASSERT_TRUE(st) << sql << ": " << err.what();
        db::StepResult r;
        // Drains every row; a statement that fails partway ends with something other than Done.
        while ((r = st->tryStep(&err)) == db::StepResult::Row) {
        }
        EXPECT_EQ(r, db::StepResult::Done) << sql << ": " << err.what();
    }
}

// Eight orders: those due at midnight today, written three ways, match date(); the one due this
// afternoon matches neither delete, being neither equal to nor before midnight today, and the null
// date matches nothing.
TEST_F(BoardStatements, DeleteDueTodayTakesOnlyRowsWithoutTimeOfDayAndOverdueOnlyEarlierOnes)
{
    order("today", db::Value::text(day(0)));
    order("today-afternoon", db::Value::text(day(0, "15:00:00")));
    order("yesterday", db::Value::text(day(-1)));
    order("yesterday-late", db::Value::text(day(-1, "23:59:59")));
    order("tomorrow", db::Value::text(day(1)));
    order("no-date", db::Value());
    // A date written without its time of day by a client is stored with it.
    exec("insert into orderform (订单编号, 交货日期) values ('today-short', '" + day(0).substr(0, 10) + "')");
    exec("insert into orderform (订单编号, 交货日期) values ('literal', #" + day(0).substr(0, 10) + "#)");

    // today, today-short and literal: all three hold today's date with 00:00:00.
    EXPECT_EQ(exec("delete from orderform where 交货日期=date()"), 3);
    EXPECT_EQ(numbers(), (std::set<std::string>{"today-afternoon", "yesterday", "yesterday-late", "tomorrow",
                                                "no-date"}));
    // yesterday and yesterday-late, since 23:59:59 yesterday is still before midnight today.
    EXPECT_EQ(exec("delete from orderform where 交货日期<date()"), 2);
    EXPECT_EQ(numbers(), (std::set<std::string>{"today-afternoon", "tomorrow", "no-date"}));
}

// Each case is written through a Jet insert and a Jet update, then read back by plain SQL from
// three date columns.
TEST_F(BoardStatements, DateTextsThatJetReadsAsDatesAreStoredInTheOneFormat)
{
    struct Case
    {
        const char *written;
        const char *stored;
    };
    const Case cases[] = {
        {"2026/1/5", "2026-01-05 00:00:00"},
        {"2025-12-12", "2025-12-12 00:00:00"},
        {"2025-12-12 8:30", "2025-12-12 08:30:00"},
        {" 2026/3/4 7:05:09 ", "2026-03-04 07:05:09"},
        {"2026-01-05T08:30:15", "2026-01-05 08:30:15"},
        {"2025-12-12 08:30:00", "2025-12-12 08:30:00"},
        // No such day or time, or no date at all: kept as written.
        {"2026/02/30", "2026/02/30"},
        {"2026-1-5 25:00", "2026-1-5 25:00"},
        {"2026-1-5 8", "2026-1-5 8"},
        {"soon", "soon"},
    };
    // Both statements are prepared once and rebound for each case; binding :d once fills both
    // places where it appears.
    auto insert = db().prepareJet("insert into orderform (订单编号, 交货日期) values (:n, :due)");
    auto update = db().prepareJet("update orderform set 日期字段 = :d, 下单日期 = :d where 订单编号 = :n");
    for (const auto &c : cases) {
        insert.bind("n", db::Value::text(c.written));
        insert.bind("due", db::Value::text(c.written));
        insert.execute();
        update.bind("n", db::Value::text(c.written));
        update.bind("d", db::Value::text(c.written));
        // The case text doubles as the order number, and no two cases share one, so exactly one
        // row is updated.
        EXPECT_EQ(update.execute(), 1);
        // Read without translation, so the text checked is the text stored.
        auto read = db().prepare("select 交货日期, 日期字段, 下单日期 from orderform where 订单编号 = ?");
        read.bind(0, db::Value::text(c.written));
        ASSERT_TRUE(read.step()) << c.written;
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(read.value(i).toText(), c.stored) << c.written << " column " << i;
    }
    // A delivery date written the Chinese Windows way is due today like any other.
    std::string slashed = day(0).substr(0, 10);
    std::replace(slashed.begin(), slashed.end(), '-', '/');
    exec("insert into orderform (订单编号, 交货日期) values ('slashed', '" + slashed + "')");
    // Stored in the one format, so 剩余天数 counts it as due today and the date() delete below finds
    // only it.
    EXPECT_EQ(open("select 剩余天数 from abc where 订单编号='slashed'")[0][0], db::Value::integer(0));
    EXPECT_EQ(exec("delete from orderform where 交货日期=date()"), 1);
}

// Three orders with 9, 5 and 0 steps done, all due tomorrow.
TEST_F(BoardStatements, YesNoColumnsStandAloneAsConditions)
{
    order("done", db::Value::text(day(1)), 100, 9);
    order("half", db::Value::text(day(1)), 100, 5);
    order("none", db::Value::text(day(1)), 100, 0);
    {
        auto st = db().prepareJet("update orderform set 工序9 = True where 订单编号 = :n");
        st.bind("n", db::Value::text("half"));
        EXPECT_EQ(st.execute(), 1);
    }
    // True is stored as -1, Jet's yes.
    EXPECT_EQ(open("select 工序9 from orderform where 订单编号='half'")[0][0], db::Value::integer(-1));
    // Any other number written to a yes/no column is stored as yes (-1), as Jet does.
    exec("update orderform set 工序1 = 1, 是否字段 = 5 where 订单编号='none'");
    exec("insert into orderform (订单编号, 工序2) values ('new', 1)");
    // done and half count from their steps and none from the update just made; new has only 工序2
    // set.
    EXPECT_EQ(open("select count(*) from orderform where 工序1 = True")[0][0].toInteger(), 3);
    EXPECT_EQ(open("select 是否字段 from orderform where 订单编号='none'")[0][0], db::Value::integer(-1));
    EXPECT_EQ(open("select 工序2 from orderform where 订单编号='new'")[0][0], db::Value::integer(-1));
    // new is removed and none is reset, so the delete below sees 工序9 yes only on done (nine steps)
    // and half (set to True).
    exec("delete from orderform where 订单编号='new'");
    exec("update orderform set 工序1 = 0, 是否字段 = 0 where 订单编号='none'");
    EXPECT_EQ(exec("delete from orderform where 工序9"), 2);
    EXPECT_EQ(numbers(), std::set<std::string>{"none"});

    // Enable_dic written as 2 reads back as -1, like IFDisp's 1.
    exec("insert into FieldSet (id, Field_Name, IFDisp, Enable_dic, dic) values (99, '备注', 1, 2, 'a,b')");
    EXPECT_EQ(open("select IFDisp, Enable_dic from FieldSet where id=99")[0],
              (std::vector<db::Value>{db::Value::integer(-1), db::Value::integer(-1)}));
    exec("update FieldSet set IFDisp = 3 where id=99");
    EXPECT_EQ(open("select IFDisp from FieldSet where id=99")[0][0], db::Value::integer(-1));

    // Every field with its dictionary enabled must carry a non-empty list.
    const auto dics = open("select Field_Name,dic from FieldSet where Enable_dic");
    ASSERT_FALSE(dics.empty());
    for (const auto &row : dics)
        EXPECT_FALSE(row[1].toText().empty()) << row[0].toText();
    // The two counts add up to all rows only if no row has a null Enable_dic, since neither
    // condition holds for null.
    EXPECT_EQ(open("select count(*) from FieldSet where not Enable_dic")[0][0].toInteger() + std::ssize(dics),
              open("select count(*) from FieldSet")[0][0].toInteger());
}

// i*7 mod 23 runs through all of 0 to 22 because 7 and 23 share no factor, so the numbers N100 to
// N122 are distinct but added out of order: i=1 gives N107, i=4 gives N105.
TEST_F(BoardStatements, PagingVisitsEveryOrderOnceAlsoWithTiesOnTheSortKey)
{
    // 23 orders on only three order dates and three delivery dates: many ties on each sort key.
    for (int i = 0; i < 23; ++i)
        order("N" + std::to_string(100 + (i * 7) % 23), db::Value::text(day(i % 3)), 10 * (i % 4), i % 10, {},
              {}, day(-(i % 3), "08:00:00"));
    // Five rows a page over 23 orders: pages 0 to 4, the last holding 3.
    const int rows = 5;
    for (const std::string sort : {"下单日期", "交货日期 desc", "剩余天数", "差额", "完成数量", "完成率 desc",
                                   "订单编号", "订单数量 desc"}) {
        const auto count = open("select count(*) as cnt from abc")[0][0].toInteger();
        ASSERT_EQ(count, 23);
        std::vector<std::int64_t> paged;
        // Runs page 4 (20 < 23) and stops at page 5 (25).
        for (int page = 0; page * rows < count; ++page) {
            const std::string n = std::to_string(rows);
            // The first page needs no skip; page p skips the first p*5 ids of the same sort.
            // Ending each list with id makes the order total, so ties on the key cannot move rows
            // between pages.
            const std::string sql = page == 0
                                        ? "select top " + n + " * from abc order by " + sort + ",id"
                                        : "select top " + n + " * from abc where (id not in (select top " +
                                              std::to_string(page * rows) + " id from abc order by " + sort +
                                              ",id" + ")) order by " + sort + ",id";
            const auto result = open(sql);
            EXPECT_LE(result.size(), static_cast<std::size_t>(rows));
            for (const auto &row : result)
                paged.push_back(row[0].asInteger());
        }
        std::vector<std::int64_t> all;
        for (const auto &row : open("select id from abc order by " + sort + ",id"))
            all.push_back(row[0].asInteger());
        // Equal lists mean that no order was skipped or shown twice across the pages.
        EXPECT_EQ(paged, all) << sort;
    }
}

TEST_F(BoardStatements, LimitOffsetPagesGiveTheRowsOfTheNotInPages)
{
    // The board's page text is run as LIMIT/OFFSET; here each page is compared, every column, with the
    // NOT IN form as SQLite runs it when the text is left as written. Few distinct values per sort key,
    // nulls in 客户 and one line for all: ties everywhere.
    for (int i = 0; i < 23; ++i)
        order("N" + std::to_string(100 + (i * 7) % 23), db::Value::text(day(i % 3)), 10 * (i % 4), i % 10, {},
              {}, day(-(i % 3), "08:00:00"));
    const int rows = 5;
    for (const std::string sort : {"下单日期", "下单日期 desc", "交货日期 desc", "剩余天数", "完成率 desc",
                                   "订单数量", "客户", "产线 desc"}) {
        // Page 2 skips 5 ids and page 5 skips 20.
        for (int page = 2; page <= 7; ++page) { // 23 orders: page 5 holds 3 rows, pages 6 and 7 none
            const std::string r = std::to_string(rows), k = std::to_string((page - 1) * rows);
            const std::string jet = "select top " + r + " * from abc where (id not in (select top " + k +
                                    " id from abc order by " + sort + ",id)) order by " + sort + ",id";
            // The cached translation, the same one the rules test checks against the uncached one.
            const std::string sql = db::translateJet(jet);
            // Without the rewrite, both sides would run the same NOT IN form and the comparison
            // would prove nothing.
            ASSERT_NE(sql.find("OFFSET"), std::string::npos) << sql;
            // The reference is the untranslated NOT IN page in SQLite's own LIMIT syntax, run by
            // plain prepare.
            const auto notIn = dbtest::allRows(
                db().prepare("select * from abc where (id not in (select id from abc order by " + sort +
                             ",id limit " + k + ")) order by " + sort + ",id limit " + r));
            const auto limitOffset = dbtest::allRows(db().prepare(sql));
            // Whole rows, every column, compared in order.
            EXPECT_EQ(limitOffset, notIn) << sort << ", page " << page;
            // Page 5 expects clamp(23 - 20, 0, 5) = 3 rows, and page 6 expects clamp(-2, 0, 5) =
            // 0.
            EXPECT_EQ(limitOffset.size(),
                      static_cast<std::size_t>(std::clamp(23 - (page - 1) * rows, 0, rows)))
                << sort << ", page " << page;
        }
    }
}

TEST_F(BoardStatements, PagesSortedByADerivedColumnReadAnIndexInsteadOfSortingAllOrders)
{
    // Without a matching index every page sorts the whole order table (a tenth of a second and more at
    // 100k orders, on every page change of every board).
    for (const std::string sort :
         {"下单日期", "完成数量", "完成数量 desc", "差额", "差额 desc", "完成率", "完成率 desc"}) {
        const std::string page =
            "select top 20 * from abc where (id not in (select top 40 id from abc order by " + sort +
            ",id)) order by " + sort + ",id";
        // SQLite's plan rows carry their detail text in column 3; a TEMP B-TREE step there means
        // the rows are sorted, not read in index order.
        auto plan = db().prepare("EXPLAIN QUERY PLAN " + db::translateJet(page));
        std::string details;
        while (plan.step())
            details += plan.value(3).toText() + "\n";
        EXPECT_EQ(details.find("TEMP B-TREE"), std::string::npos) << sort << ":\n" << details;
    }
}

TEST_F(BoardStatements, ChineseNamesAndQuotesTravelThroughParameters)
{
    auto update = db().prepareJet("update marquee set msg=:msg where id=1");
    // Quotes, a ';' and '--' travel as data in a bound value, so they neither end the text nor
    // start a comment.
    const std::string text = "It's 今天'加班'; -- 请注意";
    update.bind("msg", db::Value::text(text));
    EXPECT_EQ(update.execute(), 1);
    EXPECT_EQ(open("select msg from marquee where id=1")[0][0], db::Value::text(text));

    // Users are looked up without regard to letter case, as Jet compares text.
    EXPECT_EQ(open("select * from qx where 用户='ADMIN'").size(), 1u);
    auto lookup = db().prepareJet("select 密码 from qx where 用户=?");
    lookup.bind(0, db::Value::text("Admin"));
    ASSERT_TRUE(lookup.step());
    // The seeded password text, before the update below changes it.
    EXPECT_EQ(lookup.value(0).toText(), "ODY0");
    EXPECT_EQ(exec("update qx set 密码='MTIz' where 用户='admin'"), 1);
    EXPECT_EQ(open("select 密码 from qx where 用户='admin'")[0][0].toText(), "MTIz");
}

TEST_F(BoardStatements, DerivedColumnsOfTheOrderView)
{
    // zero orders nothing, so all its counts and rates read 0 and only its 剩余天数 of 3 stands out.
    const auto zero = order("zero", db::Value::text(day(3)), 0);
    const auto counted =
        order("counted", db::Value::text(day(-2)), 100, 4, db::Value::integer(40), db::Value::integer(10));
    const auto finished = order("finished", db::Value::text(day(0)), 80, 9);
    const auto fresh = order("fresh", db::Value(), 60, 0);
    struct Expect
    {
        std::int64_t id;
        db::Value remaining, done, difference, rate, yield, reject, step1, step9;
    };
    // counted: 40 good of 100 ordered gives a difference of 60 and a rate of 40; of the 50
    // counted, 40 good and 10 rejected give a yield of 80 and a reject rate of 20. fresh has no
    // delivery date, so its 剩余天数 is null.
    const Expect cases[] = {
        {zero, db::Value::integer(3), db::Value::integer(0), db::Value::integer(0), db::Value::integer(0),
         db::Value::integer(0), db::Value::integer(0), db::Value::integer(0), db::Value::integer(0)},
        {counted, db::Value::integer(-2), db::Value::integer(40), db::Value::integer(60), db::Value::real(40),
         db::Value::real(80), db::Value::real(20), db::Value::integer(100), db::Value::integer(0)},
        {finished, db::Value::integer(0), db::Value::integer(80), db::Value::integer(0), db::Value::real(100),
         db::Value::integer(0), db::Value::integer(0), db::Value::integer(100), db::Value::integer(100)},
        {fresh, db::Value(), db::Value::integer(0), db::Value::integer(60), db::Value::real(0),
         db::Value::integer(0), db::Value::integer(0), db::Value::integer(0), db::Value::integer(0)},
    };
    for (const auto &c : cases) {
        const auto rows =
            open("select 剩余天数, 完成数量, 差额, 完成率, 良率, 不良率, 工序1_, 工序9_ from abc where id=" +
                 std::to_string(c.id));
        ASSERT_EQ(rows.size(), 1u);
        const auto &r = rows[0];
        EXPECT_EQ(r[0], c.remaining) << c.id;
        EXPECT_EQ(r[1], c.done) << c.id;
        EXPECT_EQ(r[2], c.difference) << c.id;
        // Rates are floats on every row, so a client typing the column by its first row gets it right.
        EXPECT_EQ(r[3], db::Value::real(c.rate.toReal())) << c.id;
        EXPECT_EQ(r[4], db::Value::real(c.yield.toReal())) << c.id;
        EXPECT_EQ(r[5], db::Value::real(c.reject.toReal())) << c.id;
        // 工序1_ and 工序9_ read 100 for a step done and 0 otherwise, as the cases above expect.
        EXPECT_EQ(r[6], c.step1) << c.id;
        EXPECT_EQ(r[7], c.step9) << c.id;
    }
}

TEST_F(BoardStatements, TotalsAndChartSeries)
{
    // Empty: zeros, not nulls or errors.
    auto totals = open("select * from 总体统计");
    // Even with no orders, the totals view gives one row.
    ASSERT_EQ(totals.size(), 1u);
    EXPECT_EQ(totals[0][0], db::Value::integer(0));
    EXPECT_EQ(totals[0][1], db::Value::integer(0));
    EXPECT_EQ(totals[0][2], db::Value::real(0)) << "a rate is always a float, also when it is 0";

    order("a", db::Value::text(day(5)), 100, 9, {}, {}, "2026-01-15 08:00:00", "一号线");
    order("b", db::Value::text(day(5)), 300, 3, db::Value::integer(50), {}, "2026-02-01 08:00:00", "二号线");
    order("c", db::Value::text(day(5)), 100, 0, {}, {}, "2026-02-20 08:00:00", "二号线");
    totals = open("select * from 总体统计");
    // a (100), b (300) and c (100) give 500 ordered; a finished (100) and b's 50 good give 150
    // done, and 150 of 500 is a rate of 30.
    EXPECT_EQ(totals[0][0], db::Value::integer(500));
    EXPECT_EQ(totals[0][1], db::Value::integer(150));
    EXPECT_EQ(totals[0][2].toReal(), 30.0);

    const auto lines = open("select * from 统计_产线");
    ASSERT_EQ(lines.size(), 2u);
    // Row 1 is 二号线: b and c give 300 + 100 ordered, and only b's 50 are done.
    EXPECT_EQ(lines[1][0], db::Value::text("二号线"));
    EXPECT_EQ(lines[1][1], db::Value::integer(400));
    EXPECT_EQ(lines[1][2], db::Value::integer(50));

    // Groups follow Jet's text comparison: one customer whatever the letter case.
    exec("update orderform set 客户='ACME' where 订单编号='a'");
    exec("update orderform set 客户='acme' where 订单编号 in ('b', 'c')");
    const auto customers = open("select * from 统计_客户");
    // ACME and acme fall in one group holding all 500 ordered.
    ASSERT_EQ(customers.size(), 1u);
    EXPECT_EQ(customers[0][1], db::Value::integer(500));

    const auto months = open("select * from 按月下单交付");
    // At least the two months of the orders above; the checks below read only the first two rows
    // and the order of all labels.
    ASSERT_GE(months.size(), 3u);
    EXPECT_EQ(months[0][0], db::Value::text("2026-01"));
    EXPECT_EQ(months[0][1], db::Value::integer(100));
    EXPECT_EQ(months[1][0], db::Value::text("2026-02"));
    EXPECT_EQ(months[1][1], db::Value::integer(400));
    for (std::size_t i = 1; i < months.size(); ++i)
        EXPECT_LT(months[i - 1][0].toText(), months[i][0].toText()) << "labels sort by month";
}

TEST_F(BoardStatements, ImportColumnListPicturesAndDeleteAll)
{
    order("a", db::Value::text(day(1)));
    order("b", db::Value::text(day(1)));
    auto columns = db().prepareJet("select * from orderform where 1=2");
    // No row matches 1=2, yet the column count and names come from the prepared statement alone.
    EXPECT_EQ(columns.columnCount(), 30);
    EXPECT_EQ(columns.columnName(1), "订单编号");
    EXPECT_EQ(columns.columnName(26), "工序9");
    EXPECT_FALSE(columns.step());

    // Both orders carry the picture that order() binds.
    EXPECT_EQ(open("select count(*) from orderform where 图片字段 is not null")[0][0].toInteger(), 2);
    EXPECT_EQ(exec("update orderform set 图片字段=null;"), 2);
    EXPECT_EQ(open("select count(*) from orderform where 图片字段 is not null")[0][0].toInteger(), 0);
    EXPECT_EQ(exec("delete from orderform"), 2);
    // abc is read after deleting from orderform, so the view follows the table.
    EXPECT_EQ(open("select count(*) as cnt from abc")[0][0].toInteger(), 0);
}
