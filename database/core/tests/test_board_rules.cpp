// The board database's rules as the database layer applies them once registered: the same SQL out for the
// same client text in, whichever program translates it.
#include "database_core/board_rules.h"
#include "db/jet_translator.h"

#include <gtest/gtest.h>

#include <string>

using namespace qlkb;

TEST(BoardRules, PagesSortedByRemainingDaysBecomeADeferredJoin)
{
    boarddb::registerBoardRules();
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
    for (const auto &c : cases) {
        EXPECT_EQ(db::translateJetUncached(c.jet), c.sqlite) << c.jet;
        EXPECT_EQ(db::translateJet(c.jet), c.sqlite) << "cached: " << c.jet;
    }
}

TEST(BoardRules, NearMissesOfTheRemainingDaysPagesKeepTheirPlainForm)
{
    boarddb::registerBoardRules();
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
        EXPECT_EQ(db::translateJetUncached(c.jet), c.sqlite) << c.jet;
}
