#include "db/db_error.h"
#include "db/jet_translator.h"

#include <gtest/gtest.h>

using namespace qlkb::db;

TEST(JetTranslator, RewritesTheJetDialect)
{
    struct Case
    {
        const char *jet;
        const char *sqlite;
    };
    const Case cases[] = {
        // The board's paging texts.
        {"select top 20 * from abc order by 下单日期,id", "select * from abc order by 下单日期,id LIMIT 20"},
        {"SELECT TOP 5 a FROM t;", "SELECT a FROM t LIMIT 5;"},
        {"select distinct top 2 客户 from t", "select distinct 客户 from t LIMIT 2"},
        {"SELECT DISTINCTROW TOP 1 a FROM t -- last\n", "SELECT DISTINCT a FROM t LIMIT 1 -- last\n"},
        {"select top 1 a from (select top 3 a from t order by a) order by a desc",
         "select a from (select a from t order by a LIMIT 3) order by a desc LIMIT 1"},
        {"select top 2 a from t union select b from u",
         "SELECT * FROM (select a from t LIMIT 2) union select b from u"},
        // What is not understood passes unchanged. A TOP in a later part of a union would limit the
        // whole result in SQLite: it stays and fails rather than giving wrong rows.
        {"select a from t union all select top 2 b from u",
         "select a from t union all select top 2 b from u"},
        {"select top 10 percent * from t", "select top 10 percent * from t"},
        {"select top x * from t", "select top x * from t"},
        {"select * from t where a = 'top 5' and b = 'select'",
         "select * from t where a = 'top 5' and b = 'select'"},
        // Literals and operators.
        {"select #12/01/2026#, #2026-12-01 10:30#, #1/2/2026 10:30:00 PM#, #12:00:05 AM#",
         "select '2026-12-01 00:00:00', '2026-12-01 10:30:00', '2026-01-02 22:30:00', '1899-12-30 00:00:05'"},
        {"select #2026-02-30#", "select #2026-02-30#"},
        {"update t set a = True, b = false where c = TRUE", "update t set a = -1, b = 0 where c = -1"},
        {"select t.true from t", "select t.true from t"},
        {"select a & 'x' & b, 7 mod 3 from t", "select a || 'x' || b, 7 % 3 from t"},
        {"select [order no], [a\"b] from [my table]", "select \"order no\", \"a\"\"b\" from \"my table\""},
        {"select \"it's\", \"say \"\"hi\"\"\"", "select 'it''s', 'say \"hi\"'"},
        {"select @@IDENTITY", "select last_insert_rowid()"},
        {"select Left(a, 2), RIGHT (a, 1) from t left join u on 1=1",
         "select jet_left(a, 2), jet_right (a, 1) from t left join u on 1=1"},
        // Parameters and the board's other statements stay as they are.
        {"select * from qx where 用户=:name and 密码=?", "select * from qx where 用户=:name and 密码=?"},
        {"delete from orderform where 交货日期=date()", "delete from orderform where 交货日期=date()"},
        {"select Field_Name,dic from FieldSet where Enable_dic",
         "select Field_Name,dic from FieldSet where Enable_dic"},
        {"update marquee set msg='it''s [not] #a# & \"b\"' where id=1",
         "update marquee set msg='it''s [not] #a# & \"b\"' where id=1"},
        // Unterminated texts run to the end untouched.
        {"select 'open", "select 'open"},
        {"select [open", "select [open"},
        {"", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(translateJetUncached(c.jet), c.sqlite) << c.jet;
}

TEST(JetTranslator, CachedAndUncachedAgreeAndTheSizeLimitHolds)
{
    const std::string text = "select top 3 * from abc order by 交货日期,id";
    EXPECT_EQ(translateJet(text), translateJetUncached(text));
    EXPECT_EQ(translateJet(text), translateJetUncached(text)) << "second call from the cache";
    EXPECT_THROW(translateJetUncached(std::string(101, 'a'), 100), DbError);
    EXPECT_THROW(translateJet(text, 10), DbError) << "the limit also holds for a cached text";
    try {
        translateJet(std::string(MaxSqlSize + 1, ' '));
        ADD_FAILURE();
    } catch (const DbError &e) {
        EXPECT_EQ(e.kind(), ErrorKind::InputTooLarge);
    }
}

TEST(JetTranslator, BoardPagesBecomeLimitAndOffset)
{
    struct Case
    {
        const char *jet;
        const char *sqlite;
    };
    const Case cases[] = {
        {"select top 8 * from abc where (id not in (select top 16 id from abc order by 下单日期 desc,id)) "
         "order "
         "by 下单日期 desc,id",
         "select * from abc order by 下单日期 desc,id LIMIT 8 OFFSET 16"},
        {"select top 20 * from abc where (id not in (select top 0 id from abc order by 订单编号,id)) order "
         "by "
         "订单编号,id",
         "select * from abc order by 订单编号,id LIMIT 20 OFFSET 0"},
        // Blanks, letter case, brackets, the outer parentheses, directions on every item and a closing ';'
        // are free.
        {"SELECT  TOP 5 *\nFROM [abc] WHERE ID NOT IN ( SELECT TOP 10 Id FROM ABC ORDER BY [客户] ASC , "
         "交货日期 DESC, id ) ORDER BY 客户 asc,交货日期 desc,ID;",
         "SELECT  *\nFROM \"abc\" ORDER BY 客户 asc,交货日期 desc,ID LIMIT 5 OFFSET 10;"},
        {"select top 3 * from orderform where (id not in (select top 6 id from orderform order by id)) order "
         "by id",
         "select * from orderform order by id LIMIT 3 OFFSET 6"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(translateJetUncached(c.jet), c.sqlite) << c.jet;
}

TEST(JetTranslator, NearMissesOfTheBoardPageKeepTheirShape)
{
    // Each differs from a page statement in one point that can change which rows come back; it keeps its
    // sub-query and only has TOP turned into LIMIT.
    const char *const nearMisses[] = {
        // another source inside
        "select top 8 * from abc where (id not in (select top 16 id from orderform order by 客户,id)) order "
        "by "
        "客户,id",
        // another ORDER BY inside: direction, column, order of columns, one item more
        "select top 8 * from abc where (id not in (select top 16 id from abc order by 客户 desc,id)) order "
        "by "
        "客户,id",
        "select top 8 * from abc where (id not in (select top 16 id from abc order by 型号,id)) order by "
        "客户,id",
        "select top 8 * from abc where (id not in (select top 16 id from abc order by 型号,客户,id)) order "
        "by "
        "客户,型号,id",
        "select top 8 * from abc where (id not in (select top 16 id from abc order by 型号,客户,id)) order "
        "by "
        "客户,id",
        // the list does not end in id, or orders by a position
        "select top 8 * from abc where (id not in (select top 16 id from abc order by 客户)) order by 客户",
        "select top 8 * from abc where (id not in (select top 16 id from abc order by id,客户)) order by "
        "id,客户",
        "select top 8 * from abc where (id not in (select top 16 id from abc order by 2,id)) order by 2,id",
        // another key or another condition
        "select top 8 * from abc where (订单编号 not in (select top 16 订单编号 from abc order by 客户,id)) "
        "order by 客户,id",
        "select top 8 * from abc where (id not in (select top 16 id from abc where 工序9 order by 客户,id)) "
        "order by 客户,id",
        "select top 8 * from abc where 工序9 and (id not in (select top 16 id from abc order by 客户,id)) "
        "order by 客户,id",
        "select top 8 * from abc where (id in (select top 16 id from abc order by 客户,id)) order by 客户,id",
        // DISTINCT, a column list, a row count that is no plain integer
        "select distinct top 8 * from abc where (id not in (select top 16 id from abc order by 客户,id)) "
        "order by 客户,id",
        "select top 8 id from abc where (id not in (select top 16 id from abc order by 客户,id)) order by "
        "客户,id",
        "select top 8 * from abc where (id not in (select top 16.0 id from abc order by 客户,id)) order by "
        "客户,id",
        // unbalanced parentheses, something after the end, a comment
        "select top 8 * from abc where (id not in (select top 16 id from abc order by 客户,id) order by "
        "客户,id",
        "select top 8 * from abc where (id not in (select top 16 id from abc order by 客户,id)) order by "
        "客户,id; delete from abc",
        "select top 8 * from abc where (id not in (select top 16 id from abc order by 客户,id)) order by "
        "客户,id -- page 3",
    };
    for (const char *jet : nearMisses) {
        const std::string sql = translateJetUncached(jet);
        EXPECT_EQ(sql.find("OFFSET"), std::string::npos) << jet;
        EXPECT_NE(sql.find("(select"), std::string::npos) << jet;
    }
    EXPECT_EQ(
        translateJetUncached("select top 8 * from abc where (id not in (select top 16 id from abc order "
                             "by 客户 desc,id)) order by 客户,id"),
        "select * from abc where (id not in (select id from abc order by 客户 desc,id LIMIT 16)) order "
        "by 客户,id LIMIT 8");
}

TEST(JetTranslator, PagesSortedByRemainingDaysBecomeADeferredJoin)
{
    struct Case
    {
        const char *jet;
        const char *sqlite;
    };
    const Case cases[] = {
        // The board's first and later pages, both directions.
        {"select top 20 * from abc order by 剩余天数,id",
         "select * from abc WHERE id IN (SELECT id FROM abc ORDER BY 剩余天数,id LIMIT 20) order by "
         "剩余天数,id"},
        {"select top 20 * from abc order by 剩余天数 desc,id",
         "select * from abc WHERE id IN (SELECT id FROM abc ORDER BY 剩余天数 desc,id LIMIT 20) order by "
         "剩余天数 "
         "desc,id"},
        {"select top 20 * from abc where (id not in (select top 40 id from abc order by 剩余天数,id)) order "
         "by "
         "剩余天数,id",
         "select * from abc WHERE id IN (SELECT id FROM abc ORDER BY 剩余天数,id LIMIT 20 OFFSET 40) order "
         "by "
         "剩余天数,id"},
        {"select top 20 * from abc where (id not in (select top 99980 id from abc order by 剩余天数 "
         "desc,id)) "
         "order by 剩余天数 desc,id",
         "select * from abc WHERE id IN (SELECT id FROM abc ORDER BY 剩余天数 desc,id LIMIT 20 OFFSET 99980) "
         "order "
         "by 剩余天数 desc,id"},
        // Blanks, letter case, brackets, the outer parentheses, directions and a closing ';' are free, as for
        // the other pages.
        {"SELECT TOP 5 * FROM [ABC] WHERE ID NOT IN ( SELECT TOP 10 ID FROM abc ORDER BY [剩余天数] DESC , "
         "Id asc ) ORDER BY 剩余天数 DESC,\nID ASC;",
         "SELECT * FROM \"ABC\" WHERE id IN (SELECT id FROM \"ABC\" ORDER BY 剩余天数 DESC,\nID ASC LIMIT 5 "
         "OFFSET 10) ORDER BY 剩余天数 DESC,\nID ASC;"},
        {"select top 0 * from abc order by [剩余天数],id;",
         "select * from abc WHERE id IN (SELECT id FROM abc ORDER BY \"剩余天数\",id LIMIT 0) order by "
         "\"剩余天数\",id;"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(translateJetUncached(c.jet), c.sqlite) << c.jet;
}

TEST(JetTranslator, NearMissesOfTheRemainingDaysPagesKeepTheirPlainForm)
{
    // Each differs from a page sorted by 剩余天数 in one point; it is translated as any other text.
    struct Case
    {
        const char *jet;
        const char *sqlite;
    };
    const Case cases[] = {
        // another source, another sort field, 剩余天数 not alone before id, no id last, an expression
        {"select top 20 * from orderform order by 剩余天数,id",
         "select * from orderform order by 剩余天数,id LIMIT 20"},
        {"select top 20 * from orderform where (id not in (select top 40 id from orderform order by "
         "剩余天数,id)) order by 剩余天数,id",
         "select * from orderform order by 剩余天数,id LIMIT 20 OFFSET 40"},
        {"select top 20 * from abc order by 交货日期,id", "select * from abc order by 交货日期,id LIMIT 20"},
        {"select top 20 * from abc where (id not in (select top 40 id from abc order by 交货日期 desc,id)) "
         "order by 交货日期 desc,id",
         "select * from abc order by 交货日期 desc,id LIMIT 20 OFFSET 40"},
        {"select top 20 * from abc order by 剩余天数,客户,id",
         "select * from abc order by 剩余天数,客户,id LIMIT 20"},
        {"select top 20 * from abc order by 客户,剩余天数,id",
         "select * from abc order by 客户,剩余天数,id LIMIT 20"},
        {"select top 20 * from abc order by 剩余天数", "select * from abc order by 剩余天数 LIMIT 20"},
        {"select top 20 * from abc order by 剩余天数,订单编号",
         "select * from abc order by 剩余天数,订单编号 LIMIT 20"},
        {"select top 20 * from abc order by 剩余天数+0,id",
         "select * from abc order by 剩余天数+0,id LIMIT 20"},
        {"select top 20 * from abc order by 剩余天数2,id",
         "select * from abc order by 剩余天数2,id LIMIT 20"},
        // inner and outer lists differ: the NOT IN form stays
        {"select top 20 * from abc where (id not in (select top 40 id from abc order by 剩余天数 desc,id)) "
         "order by 剩余天数,id",
         "select * from abc where (id not in (select id from abc order by 剩余天数 desc,id LIMIT 40)) order "
         "by "
         "剩余天数,id LIMIT 20"},
        // a column list, DISTINCT, a condition, an alias, a join, a row count that is no plain integer
        {"select top 20 id from abc order by 剩余天数,id",
         "select id from abc order by 剩余天数,id LIMIT 20"},
        {"select distinct top 20 * from abc order by 剩余天数,id",
         "select distinct * from abc order by 剩余天数,id LIMIT 20"},
        {"select top 20 * from abc where 工序9 order by 剩余天数,id",
         "select * from abc where 工序9 order by 剩余天数,id LIMIT 20"},
        {"select top 20 * from abc a order by 剩余天数,id",
         "select * from abc a order by 剩余天数,id LIMIT 20"},
        {"select top 20 * from abc, qx order by 剩余天数,id",
         "select * from abc, qx order by 剩余天数,id LIMIT 20"},
        {"select top 20.0 * from abc order by 剩余天数,id",
         "select top 20.0 * from abc order by 剩余天数,id"},
        {"select top 20 percent * from abc order by 剩余天数,id",
         "select top 20 percent * from abc order by 剩余天数,id"},
        // a comment, something after the end
        {"select top 20 * from abc order by 剩余天数,id -- page 1",
         "select * from abc order by 剩余天数,id LIMIT 20 -- page 1"},
        {"select top 20 * from abc order by 剩余天数,id; delete from abc",
         "select * from abc order by 剩余天数,id LIMIT 20; delete from abc"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(translateJetUncached(c.jet), c.sqlite) << c.jet;
}
