// The board's page statements for every sort field it offers, on the board database with its indexes,
// against the same statements on a copy without any index on the orders, where SQLite has to sort: the
// indexes must make the pages fast without changing a row or the order of the rows.
#include "all_rows.h"
#include "board_screens/paging.h"
#include "database_core/board_database.h"
#include "database_core/board_rules.h"
#include "db/jet_translator.h"
#include "test_support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

using namespace qlkb;
namespace screens = qlkb::board::screens;

namespace {

using dbtest::allRows;
using dbtest::Rows;

// A text as the board sends it, through the translation of the database layer.
Rows open(db::Database &database, const std::string &jet)
{
    return allRows(database.prepareJet(jet));
}

// The detail lines of SQLite's plan for a statement in SQLite's dialect.
std::string queryPlan(db::Database &database, const std::string &sql)
{
    auto plan = database.prepare("EXPLAIN QUERY PLAN " + sql);
    std::string details;
    while (plan.step())
        details += plan.value(3).toText() + "\n";
    return details;
}

// Orders whose sort columns hold ties, nulls, letter-case twins (text compares without case), values of
// another type than the column's and delivery dates that are no dates, next to sample orders.
const char *const OddOrders = R"sql(
INSERT INTO orderform (订单编号, 下单日期, 订单数量, 交货日期, 文本字段1, 整数字段, 小数字段, 日期字段, 合格数量, 工序9)
VALUES
    (NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, 0),
    (NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, 0),
    ('ql-tie', '2026-01-05 08:00:00', 0, '2026-01-05', 'b01-001', 7, '12.5', '2026-01-05', 0, -1),
    ('QL-TIE', '2026-01-05 08:00:00', 0, '2026-01-05', 'B01-001', 7, '12.50', '2026-01-05', 0, -1),
    ('Ql-Tie', '2026-01-05 08:00:00', -30, '2026-01-05 17:30', 'B01-001', -7, 12.5, '2026-01-05 00:00:01', 50, 0),
    ('no-date', '2026-01-06 08:00:00', 500, 'soon', '', 7, 'n/a', 'later', 600, 0),
    ('no-such-day', '2026-01-06 08:00:00', 500, '2026-02-30 00:00:00', 'ZZZ', 2147483648, -0.0001, '2026/1/5', 0, -1),
    ('a-number', '2026-01-06 08:00:00', 2147483648, 45000, 'zzz', 0, 0, 45000, NULL, 0),
    ('time-only', '2026-01-07', 100, '12:30', 'B12-300', 100, 999.99, NULL, 100, -1);
)sql";

// Every index on the orders, as created by the schema.
std::vector<std::string> orderIndexes(db::Database &database)
{
    std::vector<std::string> names;
    auto st = database.prepare(
        "SELECT name FROM sqlite_master WHERE type = 'index' AND tbl_name = 'orderform' AND sql IS NOT NULL");
    while (st.step())
        names.push_back(st.value(0).toText());
    return names;
}

class BoardPageOrder : public ::testing::Test
{
protected:
    static constexpr int kRowsPerPage = 9;

    static void SetUpTestSuite()
    {
        boarddb::registerBoardRules();
        dir.emplace("qlkb-page-order");
        boarddb::createBoardDatabase(dir->file("indexed.db"), {.sampleOrders = 150});
        indexed.emplace(test::sqliteConnection(dir->file("indexed.db")));
        indexed->execute(OddOrders);
        indexed->execute("VACUUM INTO '" + dir->file("sorted.db") + "'");
        sorted.emplace(test::sqliteConnection(dir->file("sorted.db")));
        const auto indexes = orderIndexes(*sorted);
        ASSERT_GE(indexes.size(), 2u);
        for (const auto &name : indexes)
            sorted->execute("DROP INDEX \"" + name + "\"");
    }
    static void TearDownTestSuite()
    {
        indexed.reset();
        sorted.reset();
        dir.reset();
    }

    static inline std::optional<test::TempDir> dir;
    static inline std::optional<db::Database> indexed; // the board database as the schema makes it
    static inline std::optional<db::Database> sorted;  // the same rows without any index on the orders
};

} // namespace

TEST_F(BoardPageOrder, EveryPageOfEverySortGivesTheRowsOfAFullSort)
{
    // The board's statements run through the database layer as the board sends them; the reference is the
    // whole sorted list, in SQLite's own dialect without translation, cut into pages here.
    const auto count = open(*indexed, screens::countStatement().toStdString());
    const std::int64_t orders = count.at(0).at(0).toInteger();
    ASSERT_EQ(orders, 159);
    const int pages = screens::countPages(orders, kRowsPerPage);

    for (int field = 0; field < screens::sortFields().size(); ++field)
        for (const bool ascending : {true, false}) {
            const std::string sort = screens::sortClause(field, ascending).toStdString();
            const std::string all = "select * from abc order by " + sort + ",id";
            ASSERT_NE(queryPlan(*sorted, all).find("TEMP B-TREE FOR ORDER BY"), std::string::npos)
                << "the reference must sort: " << sort;
            const Rows expected = allRows(sorted->prepare(all));
            ASSERT_EQ(std::ssize(expected), orders);
            for (int page = 1; page <= pages + 1; ++page) {
                const std::string jet =
                    screens::pageStatement(page, kRowsPerPage, screens::sortClause(field, ascending))
                        .toStdString();
                if (screens::sortFields()[field] == QStringLiteral("剩余天数")) {
                    ASSERT_NE(db::translateJet(jet).find("WHERE id IN (SELECT id FROM abc"),
                              std::string::npos)
                        << "a page by 剩余天数 runs as a deferred join: " << jet;
                }
                const auto from = std::min<std::size_t>(expected.size(), (page - 1) * kRowsPerPage);
                const auto to = std::min<std::size_t>(expected.size(), from + kRowsPerPage);
                ASSERT_EQ(open(*indexed, jet), Rows(expected.begin() + from, expected.begin() + to)) << jet;
            }
        }
}

TEST_F(BoardPageOrder, EveryPageStatementReadsAnIndexInsteadOfSortingTheOrders)
{
    for (int field = 0; field < screens::sortFields().size(); ++field) {
        // 剩余天数 counts from today, so no index holds its order; it equals the order of the delivery
        // date only while every delivery date is a real date, which the file does not enforce ('soon', a
        // number or 2026-02-30 are stored as written): a page sorted by it sorts all orders (see below).
        if (screens::sortFields()[field] == QStringLiteral("剩余天数"))
            continue;
        for (const bool ascending : {true, false})
            for (const int page : {1, 2, 40}) {
                const std::string jet =
                    screens::pageStatement(page, kRowsPerPage, screens::sortClause(field, ascending))
                        .toStdString();
                const std::string plan = queryPlan(*indexed, db::translateJet(jet));
                EXPECT_EQ(plan.find("TEMP B-TREE"), std::string::npos) << jet << "\n" << plan;
                EXPECT_NE(plan.find("USING INDEX"), std::string::npos) << jet << "\n" << plan;
            }
    }
}

TEST_F(BoardPageOrder, PagesByRemainingDaysSortTheKeysAloneAndReadOnlyTheirOwnRows)
{
    // A page sorted by 剩余天数 has to sort every order by it. It sorts the ids by that one column, read
    // from an index that holds the delivery date, and reads the whole rows of abc, every column computed,
    // for its own ids alone, which it sorts again. So its plan has two TEMP B-TREE sorts, the keys of all
    // orders and the page's few rows, but no full read of the orders.
    const int field = static_cast<int>(screens::sortFields().indexOf(QStringLiteral("剩余天数")));
    ASSERT_GE(field, 0);
    for (const bool ascending : {true, false})
        for (const int page : {1, 2, 40}) {
            const std::string jet =
                screens::pageStatement(page, kRowsPerPage, screens::sortClause(field, ascending))
                    .toStdString();
            const std::string plan = queryPlan(*indexed, db::translateJet(jet));
            EXPECT_NE(plan.find("LIST SUBQUERY"), std::string::npos) << jet << "\n" << plan;
            EXPECT_NE(plan.find("SEARCH o USING INTEGER PRIMARY KEY"), std::string::npos) << jet << "\n"
                                                                                          << plan;
            std::size_t scans = 0;
            for (std::size_t at = plan.find("SCAN"); at != std::string::npos;
                 at = plan.find("SCAN", at + 1)) {
                ++scans;
                const std::string line = plan.substr(at, plan.find('\n', at) - at);
                EXPECT_EQ(line.rfind("SCAN o USING COVERING INDEX", 0), 0u) << jet << "\n" << plan;
            }
            EXPECT_EQ(scans, 1u) << jet << "\n" << plan;
        }
}
