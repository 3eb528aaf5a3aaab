#include "db/DbError.h"
#include "db/JetTranslator.h"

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
        {"select top 20 * from abc where (id not in (select top 40 id from abc order by 剩余天数 desc,id)) "
         "order by "
         "剩余天数 desc,id",
         "select * from abc where (id not in (select id from abc order by 剩余天数 desc,id LIMIT 40)) order "
         "by "
         "剩余天数 desc,id LIMIT 20"},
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
