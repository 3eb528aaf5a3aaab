#include "db/db_error.h"
#include "db/jet_translator.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace qlkb::db;

TEST(JetTranslator, RewritesTheJetDialect)
{
    struct Case
    {
        const char *jet;
        const char *sqlite;
    };
    const Case cases[] = {
        // Paging texts.
        {"select top 20 * from items order by 下单日期,id",
         "select * from items order by 下单日期,id LIMIT 20"},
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
        // Parameters and statements without Jet syntax stay as they are.
        {"select * from users where 用户=:name and 密码=?",
         "select * from users where 用户=:name and 密码=?"},
        {"delete from orders where 交货日期=date()", "delete from orders where 交货日期=date()"},
        {"select Field_Name,dic from settings where Enable_dic",
         "select Field_Name,dic from settings where Enable_dic"},
        {"update notes set msg='it''s [not] #a# & \"b\"' where id=1",
         "update notes set msg='it''s [not] #a# & \"b\"' where id=1"},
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
    const std::string text = "select top 3 * from items order by 交货日期,id";
    EXPECT_EQ(translateJet(text), translateJetUncached(text));
    EXPECT_EQ(translateJet(text), translateJetUncached(text)) << "second call from the cache";
    EXPECT_THROW(translateJetUncached(std::string(101, 'a'), 100), DbError);
    EXPECT_THROW(translateJet(text, 10), DbError) << "the limit also holds for a cached text";
    try {
        translateJet(std::string(kMaxSqlSize + 1, ' '));
        ADD_FAILURE();
    } catch (const DbError &e) {
        EXPECT_EQ(e.kind(), ErrorKind::InputTooLarge);
    }
}

TEST(JetTranslator, PageStatementsBecomeLimitAndOffset)
{
    struct Case
    {
        const char *jet;
        const char *sqlite;
    };
    const Case cases[] = {
        {"select top 8 * from items where (id not in (select top 16 id from items order by 下单日期 "
         "desc,id)) "
         "order "
         "by 下单日期 desc,id",
         "select * from items order by 下单日期 desc,id LIMIT 8 OFFSET 16"},
        {"select top 20 * from items where (id not in (select top 0 id from items order by 订单编号,id)) "
         "order "
         "by "
         "订单编号,id",
         "select * from items order by 订单编号,id LIMIT 20 OFFSET 0"},
        // Blanks, letter case, brackets, the outer parentheses, directions on every item and a closing ';'
        // are free.
        {"SELECT  TOP 5 *\nFROM [items] WHERE ID NOT IN ( SELECT TOP 10 Id FROM ITEMS ORDER BY [客户] ASC , "
         "交货日期 DESC, id ) ORDER BY 客户 asc,交货日期 desc,ID;",
         "SELECT  *\nFROM \"items\" ORDER BY 客户 asc,交货日期 desc,ID LIMIT 5 OFFSET 10;"},
        {"select top 3 * from orders where (id not in (select top 6 id from orders order by id)) order "
         "by id",
         "select * from orders order by id LIMIT 3 OFFSET 6"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(translateJetUncached(c.jet), c.sqlite) << c.jet;
}

TEST(JetTranslator, NearMissesOfThePageStatementKeepTheirShape)
{
    // Each differs from a page statement in one point that can change which rows come back; it keeps its
    // sub-query and only has TOP turned into LIMIT.
    const char *const nearMisses[] = {
        // another source inside
        "select top 8 * from items where (id not in (select top 16 id from orders order by 客户,id)) order "
        "by "
        "客户,id",
        // another ORDER BY inside: direction, column, order of columns, one item more
        "select top 8 * from items where (id not in (select top 16 id from items order by 客户 desc,id)) "
        "order "
        "by "
        "客户,id",
        "select top 8 * from items where (id not in (select top 16 id from items order by 型号,id)) order by "
        "客户,id",
        "select top 8 * from items where (id not in (select top 16 id from items order by 型号,客户,id)) "
        "order "
        "by "
        "客户,型号,id",
        "select top 8 * from items where (id not in (select top 16 id from items order by 型号,客户,id)) "
        "order "
        "by "
        "客户,id",
        // the list does not end in id, or orders by a position
        "select top 8 * from items where (id not in (select top 16 id from items order by 客户)) order by "
        "客户",
        "select top 8 * from items where (id not in (select top 16 id from items order by id,客户)) order by "
        "id,客户",
        "select top 8 * from items where (id not in (select top 16 id from items order by 2,id)) order by "
        "2,id",
        // another key or another condition
        "select top 8 * from items where (订单编号 not in (select top 16 订单编号 from items order by "
        "客户,id)) "
        "order by 客户,id",
        "select top 8 * from items where (id not in (select top 16 id from items where 工序9 order by "
        "客户,id)) "
        "order by 客户,id",
        "select top 8 * from items where 工序9 and (id not in (select top 16 id from items order by "
        "客户,id)) "
        "order by 客户,id",
        "select top 8 * from items where (id in (select top 16 id from items order by 客户,id)) order by "
        "客户,id",
        // DISTINCT, a column list, a row count that is no plain integer
        "select distinct top 8 * from items where (id not in (select top 16 id from items order by 客户,id)) "
        "order by 客户,id",
        "select top 8 id from items where (id not in (select top 16 id from items order by 客户,id)) order "
        "by "
        "客户,id",
        "select top 8 * from items where (id not in (select top 16.0 id from items order by 客户,id)) order "
        "by "
        "客户,id",
        // unbalanced parentheses, something after the end, a comment
        "select top 8 * from items where (id not in (select top 16 id from items order by 客户,id) order by "
        "客户,id",
        "select top 8 * from items where (id not in (select top 16 id from items order by 客户,id)) order by "
        "客户,id; delete from items",
        "select top 8 * from items where (id not in (select top 16 id from items order by 客户,id)) order by "
        "客户,id -- page 3",
    };
    for (const char *jet : nearMisses) {
        const std::string sql = translateJetUncached(jet);
        EXPECT_EQ(sql.find("OFFSET"), std::string::npos) << jet;
        EXPECT_NE(sql.find("(select"), std::string::npos) << jet;
    }
    EXPECT_EQ(
        translateJetUncached("select top 8 * from items where (id not in (select top 16 id from items order "
                             "by 客户 desc,id)) order by 客户,id"),
        "select * from items where (id not in (select id from items order by 客户 desc,id LIMIT 16)) order "
        "by 客户,id LIMIT 8");
}

TEST(JetTranslator, PagesThatARegisteredRulePicksBecomeADeferredJoin)
{
    // A rule stays registered for the rest of the process: each run of this test pages a table of its own,
    // whose cost column is costly to compute.
    static int run = 0;
    const std::string table = "Items" + std::to_string(++run);
    const std::string first = "select top 5 * from [" + table + "] order by [cost] desc,id";
    EXPECT_EQ(translateJet(first), "select * from \"" + table + "\" order by \"cost\" desc,id LIMIT 5")
        << "no rule yet; this translation is cached";

    // The rule shares what it was asked about (source, then the sort columns) instead of pointing into
    // this test.
    auto asked = std::make_shared<std::vector<std::string>>();
    addDeferredJoinRule([asked, table](const PageQuery &page) {
        asked->assign({std::string(page.source)});
        asked->insert(asked->end(), page.sortColumns.begin(), page.sortColumns.end());
        return page.source == table && page.sortColumns.size() == 2 && page.sortColumns.front() == "cost";
    });
    EXPECT_EQ(translateJet(first), "select * from \"" + table + "\" WHERE id IN (SELECT id FROM \"" + table +
                                       "\" ORDER BY \"cost\" desc,id LIMIT 5) order by \"cost\" desc,id")
        << "adding a rule empties the cache";
    EXPECT_EQ(*asked, (std::vector<std::string>{table, "cost", "id"})) << "names without their brackets";

    const std::string cases[][2] = {
        {"select top 5 * from T where (id not in (select top 10 id from T order by cost,id)) order by "
         "cost,id",
         "select * from T WHERE id IN (SELECT id FROM T ORDER BY cost,id LIMIT 5 OFFSET 10) order by "
         "cost,id"},
        // pages the rule does not pick keep their own form
        {"select top 5 * from T order by price,id", "select * from T order by price,id LIMIT 5"},
        {"select top 5 * from T where (id not in (select top 10 id from T order by price,id)) order by "
         "price,id",
         "select * from T order by price,id LIMIT 5 OFFSET 10"},
        {"select top 5 * from T order by cost,price,id", "select * from T order by cost,price,id LIMIT 5"},
    };
    auto named = [&](std::string text) {
        for (std::size_t at; (at = text.find(" T ")) != std::string::npos;)
            text.replace(at + 1, 1, table);
        return text;
    };
    for (const auto &c : cases) {
        const std::string jet = named(c[0]);
        EXPECT_EQ(translateJetUncached(jet), named(c[1])) << jet;
        EXPECT_EQ(translateJet(jet), named(c[1])) << "cached: " << jet;
    }

    // Only page statements go to the rules.
    asked->clear();
    EXPECT_EQ(translateJetUncached(named("select top 5 id from T order by cost,id")),
              named("select id from T order by cost,id LIMIT 5"));
    EXPECT_TRUE(asked->empty());
}
