// The providers and the server object on a real board database.
#include "appserver_core/server_methods.h"

#include "database_core/board_database.h"
#include "database_core/board_rules.h"
#include "test_support/temp_dir.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace qlkb::appserver;

namespace {

// Each test builds a fresh board database with 30 sample orders in its own temporary directory,
// after registering the board rules.
class ServerMethodsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        qlkb::boarddb::registerBoardRules();
        qlkb::boarddb::createBoardDatabase(m_path, {.sampleOrders = 30});
    }

    // Builds a request as the TCP transport would and parses the reply text, which must be a JSON
    // array.
    QJsonArray call(ServerMethods &object, const char *name, const QJsonArray &arguments)
    {
        MobileRequest r;
        r.call = QString::fromLatin1(name);
        r.arguments = arguments;
        const QJsonDocument result = QJsonDocument::fromJson(QByteArray::fromStdString(object.call(r)));
        EXPECT_TRUE(result.isArray());
        return result.array();
    }

    // Returns the message of any exception, or "(no error)" so a substring check fails instead of
    // passing.
    std::string callError(ServerMethods &object, const char *name, const QJsonArray &arguments)
    {
        try {
            call(object, name, arguments);
        } catch (const std::exception &e) {
            return e.what();
        }
        return "(no error)";
    }

    qlkb::test::TempDir m_dir{"qlkb-appserver"};
    std::string m_path = m_dir.file("QLBillboard.db");
};

// The rows of the packet that a call returns first in its result array.
QJsonArray rowsOf(const QJsonArray &result)
{
    return result.at(0).toObject().value("rows").toArray();
}

} // namespace

TEST_F(ServerMethodsTest, GetRecordsSendsTypedColumnsAndPacketsOfTheOpenQuery)
{
    ServerMethods object(m_path);
    // The database is opened on the first call that needs it, not by the constructor.
    EXPECT_FALSE(object.databaseOpen());
    const QString sql =
        QStringLiteral("select top 25 id, 订单编号, 订单数量, 是否字段, 下单日期, 小数字段, 图片字段 "
                       "from orderform where 订单数量 >= :least order by id");
    // The parameter is named LEAST for the :least placeholder, so the name is matched without
    // regard to case.
    const QJsonArray params{QJsonObject{{"name", "LEAST"}, {"type", 3}, {"value", 0}}};
    // With a count of 10, the second result element is the number of rows sent, and "more" is true
    // because the query has 25 rows.
    QJsonArray first = call(object, "AS_GetRecords", {"dsp1", 10, 0, sql, params});
    EXPECT_TRUE(object.databaseOpen());
    const QJsonObject packet = first.at(0).toObject();
    EXPECT_EQ(first.at(1).toInt(), 10);
    EXPECT_TRUE(packet.value("more").toBool());
    const QJsonArray columns = packet.value("columns").toArray();
    // Expected name, type number and deferred flag for each selected column, in select order.
    const struct
    {
        const char *name;
        int type;
        bool deferred;
    } expected[] = {{"id", 14, false},      {"订单编号", 24, false}, {"订单数量", 3, false},
                    {"是否字段", 5, false}, {"下单日期", 11, false}, {"小数字段", 8, false},
                    {"图片字段", 15, true}};
    ASSERT_EQ(columns.size(), 7);
    for (int i = 0; i < 7; ++i) {
        const QJsonObject c = columns.at(i).toObject();
        EXPECT_EQ(c.value("name").toString(), QString::fromUtf8(expected[i].name));
        EXPECT_EQ(c.value("type").toInt(), expected[i].type) << expected[i].name;
        EXPECT_EQ(c.value("deferred").toBool(), expected[i].deferred) << expected[i].name;
    }
    const QJsonArray row = rowsOf(first).at(0).toArray();
    EXPECT_TRUE(row.at(3).isBool());
    // A date-time is sent as 19 characters, as in "2026-12-01 00:00:00".
    EXPECT_EQ(row.at(4).toString().size(), 19);
    EXPECT_TRUE(row.at(5).isString() || row.at(5).isNull());

    // The rest of the open: an empty command text continues, dsp2 is not touched by dsp1's state.
    const QJsonArray second = call(object, "AS_GetRecords", {"dsp1", 100, 0, "", QJsonArray()});
    EXPECT_EQ(second.at(1).toInt(), 15);
    EXPECT_FALSE(second.at(0).toObject().value("more").toBool());
    // The continuation starts right after the last row of the first packet.
    EXPECT_EQ(rowsOf(second).at(0).toArray().at(0).toInt(), rowsOf(first).at(9).toArray().at(0).toInt() + 1);
    // dsp1's open query gives dsp2 no command text.
    EXPECT_EQ(callError(object, "AS_GetRecords", {"dsp2", -1, 0, "", QJsonArray()}),
              "No SQL command text set for provider dsp2");

    // Count 0: the columns only; the rows stay for the next call.
    const QJsonArray shape = call(object, "AS_GetRecords", {"dsp2", 0, 0, "select * from abc", QJsonArray()});
    EXPECT_TRUE(rowsOf(shape).isEmpty());
    EXPECT_FALSE(shape.at(0).toObject().value("columns").toArray().isEmpty());
    EXPECT_TRUE(shape.at(0).toObject().value("more").toBool());
    EXPECT_GT(HeldBytes::total(), 0u);
    // Count -1 sends every row, all 30, and nothing stays held afterwards.
    const QJsonArray all = call(object, "AS_GetRecords", {"dsp2", -1, 0, "", QJsonArray()});
    EXPECT_EQ(all.at(1).toInt(), 30);
    EXPECT_EQ(HeldBytes::total(), 0u); // nothing is held once every row went out
}

TEST_F(ServerMethodsTest, ErrorsOfCallsAreClear)
{
    ServerMethods object(m_path);
    // Each case names a call, its arguments and a text the error message must contain.
    const struct
    {
        const char *call;
        QJsonArray arguments;
        const char *error;
    } cases[] = {
        {"AS_GetRecords", {"dsp3", -1, 0, "select 1", QJsonArray()}, "Provider not found: dsp3"},
        {"AS_GetRecords", {"dsp1", -1, 0, "select * from nowhere", QJsonArray()}, "no such table: nowhere"},
        {"AS_GetRecords", {"dsp1", -1, 0, "select 1; select 2", QJsonArray()}, "only one SQL statement"},
        {"AS_Execute", {"dsp1", "drop table orderform", QJsonArray()}, "refused"},
        {"AS_Execute", {"dsp1", "begin", QJsonArray()}, "refused"},
        {"AS_Execute",
         {"dsp1", "update orderform set 下单日期 = :d where id = 1",
          QJsonArray{QJsonObject{{"name", "d"}, {"type", 11}, {"value", "2026/12/01"}}}},
         "Parameter d: '2026/12/01' is not a date"},
        {"AS_Execute",
         {"dsp1", "update orderform set 订单数量 = :q where id = 1",
          QJsonArray{QJsonObject{{"name", "x"}, {"value", 1}}}},
         "Parameter not found: x"},
        {"AS_GetRecords", {"dsp1", "many", 0, "select 1", QJsonArray()}, "not a whole number"},
        {"AS_Foo", {}, "Unknown call: AS_Foo"},
    };
    // callError runs twice per case, once to check and once for the message, so a failing call
    // must leave the object usable.
    for (const auto &c : cases)
        EXPECT_NE(callError(object, c.call, c.arguments).find(c.error), std::string::npos)
            << c.call << ": " << callError(object, c.call, c.arguments);
    // The object goes on after its errors.
    EXPECT_EQ(
        rowsOf(call(object, "AS_GetRecords", {"dsp1", -1, 0, "select count(*) from orderform", QJsonArray()}))
            .at(0)
            .toArray()
            .at(0)
            .toInt(),
        30);
}

TEST_F(ServerMethodsTest, MissingDatabaseFailsEachCallAndIsNeverCreated)
{
    const std::string missing = m_dir.file("elsewhere/QLBillboard.db");
    ServerMethods object(missing);
    // Listing providers needs no database, so it succeeds even when the file is missing.
    EXPECT_EQ(call(object, "AS_GetProviderNames", {}), (QJsonArray{QJsonArray{"dsp1", "dsp2"}}));
    // Both attempts fail the same way; a failed open is not remembered as success.
    for (int i = 0; i < 2; ++i)
        EXPECT_NE(callError(object, "AS_GetRecords", {"dsp1", -1, 0, "select 1", QJsonArray()})
                      .find("database file not found"),
                  std::string::npos);
    // The failed opens must not leave a new file at the path.
    EXPECT_FALSE(std::filesystem::exists(missing));
}

TEST_F(ServerMethodsTest, ApplyUpdatesInsertsUpdatesDeletesAndRefreshes)
{
    ServerMethods object(m_path);
    call(object, "AS_GetRecords", {"dsp1", -1, 0, "select * from [orderform] where id <= 3", QJsonArray()});
    const QJsonObject delta{
        {"changes", QJsonArray{QJsonObject{{"action", "insert"},
                                           {"values", QJsonObject{{"订单编号", "M-1"},
                                                                  {"订单数量", 5},
                                                                  {"是否字段", true},
                                                                  {"下单日期", "2026-12-01"},
                                                                  {"图片字段", "AAEC"}}}},
                               QJsonObject{{"action", "update"},
                                           {"original", QJsonObject{{"id", 1}}},
                                           {"values", QJsonObject{{"订单数量", 77}}}},
                               QJsonObject{{"action", "delete"}, {"original", QJsonObject{{"id", 2}}}}}}};
    // Result elements: the error count, the errors, then a packet of refreshed rows.
    const QJsonArray result = call(object, "AS_ApplyUpdates", {"dsp1", delta, 0});
    ASSERT_EQ(result.at(0).toInt(), 0) << QJsonDocument(result).toJson().toStdString();
    const QJsonObject refreshed = result.at(2).toObject();
    const QJsonArray rows = refreshed.value("rows").toArray();
    // Only the inserted and the updated rows are refreshed; the deleted row is not returned.
    ASSERT_EQ(rows.size(), 2); // the insert and the update
    const QJsonArray columns = refreshed.value("columns").toArray();
    const auto column = [&columns](const char *name) {
        for (int i = 0; i < columns.size(); ++i)
            if (columns.at(i).toObject().value("name").toString() == QString::fromUtf8(name))
                return i;
        return -1;
    };
    // The new row gets an id beyond the 30 sample rows.
    EXPECT_GT(rows.at(0).toArray().at(column("id")).toInt(), 30);
    EXPECT_EQ(rows.at(0).toArray().at(column("下单日期")).toString(), QStringLiteral("2026-12-01 00:00:00"));
    EXPECT_EQ(rows.at(0).toArray().at(column("是否字段")).toBool(), true);
    // The blob sent as base64 comes back as the same text.
    EXPECT_EQ(rows.at(0).toArray().at(column("图片字段")).toString(), QStringLiteral("AAEC"));
    EXPECT_EQ(rows.at(1).toArray().at(column("订单数量")).toInt(), 77);

    // A second connection reads what was stored; the Boolean true is stored as -1.
    qlkb::db::Database check(qlkb::test::sqliteConnection(m_path));
    auto count = check.prepare("select count(*) from orderform where id = 2");
    count.step();
    EXPECT_EQ(count.value(0).toInteger(), 0);
    auto stored = check.prepare("select 是否字段, 下单日期 from orderform where 订单编号 = 'M-1'");
    ASSERT_TRUE(stored.step());
    EXPECT_EQ(stored.value(0).toInteger(), -1);
}

TEST_F(ServerMethodsTest, ApplyUpdatesWhereAllRefusesChangedRecordsAndMaxErrorsDecidesTheRest)
{
    ServerMethods object(m_path);
    call(object, "AS_GetRecords", {"dsp1", -1, 0, "select id, 订单数量 from orderform", QJsonArray()});
    // The first change names an original quantity of -5 that no row has, so it fails when every
    // original field must match. The second change names only the id.
    const QJsonArray changes{
        QJsonObject{{"action", "update"},
                    {"original", QJsonObject{{"id", 3}, {"订单数量", -5}}},
                    {"values", QJsonObject{{"订单数量", 1}}}},
        QJsonObject{{"action", "update"},
                    {"original", QJsonObject{{"id", 4}}},
                    {"values", QJsonObject{{"订单数量", 444}}}},
    };
    const auto quantityOf4 = [this] {
        qlkb::db::Database check(qlkb::test::sqliteConnection(m_path));
        auto s = check.prepare("select 订单数量 from orderform where id = 4");
        s.step();
        return s.value(0).toInteger();
    };
    // Read through a separate connection before anything is applied.
    const std::int64_t before = quantityOf4();
    // maxErrors 0: the first failure rolls everything back.
    QJsonArray result = call(object, "AS_ApplyUpdates", {"dsp1", QJsonObject{{"changes", changes}}, 0});
    // With maxErrors 0 one error stops the batch, and row 4's change is rolled back with it.
    EXPECT_EQ(result.at(0).toInt(), 1);
    EXPECT_EQ(result.at(1).toArray().at(0).toObject().value("message").toString(),
              QStringLiteral("Record not found or changed by another user"));
    // With the batch rolled back, the refresh packet carries no rows.
    EXPECT_TRUE(result.at(2).toObject().value("rows").toArray().isEmpty());
    // Row 4 still holds the quantity read before the batch.
    EXPECT_EQ(quantityOf4(), before);
    // maxErrors -1: the failure is skipped, the rest stored.
    result = call(object, "AS_ApplyUpdates", {"dsp1", QJsonObject{{"changes", changes}}, -1});
    // With maxErrors -1 the failure is listed by its position in the changes, and the other change
    // is stored.
    EXPECT_EQ(result.at(0).toInt(), 1);
    EXPECT_EQ(result.at(1).toArray().at(0).toObject().value("index").toInt(), 0);
    EXPECT_EQ(quantityOf4(), 444);
    // keyFields: only the key finds the row.
    const QJsonObject keyed{{"keyFields", QJsonArray{"id"}}, {"changes", QJsonArray{changes.at(0)}}};
    // With keyFields only id is compared, so the stale original quantity no longer blocks the
    // change.
    EXPECT_EQ(call(object, "AS_ApplyUpdates", {"dsp1", keyed, 0}).at(0).toInt(), 0);
    // A join names no single table.
    call(object, "AS_GetRecords", {"dsp2", 0, 0, "select a.id from orderform a, qx b", QJsonArray()});
    // The join opened on dsp2 gives ApplyUpdates no table to write to.
    EXPECT_NE(callError(object, "AS_ApplyUpdates", {"dsp2", QJsonObject{{"changes", changes}}, 0})
                  .find("no single table"),
              std::string::npos);
}

TEST_F(ServerMethodsTest, RowRequestFetchesDeferredBlobsAndGetParamsDescribesTheText)
{
    ServerMethods object(m_path);
    // Stores three bytes in row 7's blob before it is read back.
    call(object, "AS_Execute",
         {"dsp1", "update orderform set 图片字段 = :p where id = 7",
          QJsonArray{QJsonObject{{"name", "p"}, {"type", 15}, {"value", "AQID"}}}});
    const QJsonArray records = call(object, "AS_GetRecords",
                                    {"dsp1", -1, 0, "select id, 图片字段 from orderform where id > :after",
                                     QJsonArray{QJsonObject{{"name", "after"}, {"value", 5}}}});
    // The deferred blob column sends 3, the byte count of row 7's stored value.
    EXPECT_EQ(rowsOf(records).at(1).toArray().at(1).toInt(), 3); // the size in bytes, not the value
    // Fetching the row by its key returns the blob itself as base64 text.
    const QJsonArray row = call(object, "AS_RowRequest", {"dsp1", QJsonObject{{"id", 7}}, 1});
    ASSERT_EQ(rowsOf(row).size(), 1);
    EXPECT_EQ(rowsOf(row).at(0).toArray().at(1).toString(), QStringLiteral("AQID"));

    // The parameters of dsp1's last command text are listed by name.
    const QJsonArray params = call(object, "AS_GetParams", {"dsp1"}).at(0).toArray();
    ASSERT_EQ(params.size(), 1);
    EXPECT_EQ(params.at(0).toObject().value("name").toString(), QStringLiteral("after"));
    // dsp2 has no command text, so it has no parameters.
    EXPECT_EQ(call(object, "AS_GetParams", {"dsp2"}).at(0).toArray().size(), 0);
    // DataRequest returns null as its first element.
    EXPECT_TRUE(call(object, "AS_DataRequest", {"dsp2", "anything"}).at(0).isNull());
}

TEST(SingleTable, OfCommandTexts)
{
    // The table a command text reads from, or an empty string when there is none.
    const struct
    {
        const char *sql;
        const char *table;
    } cases[] = {
        {"select * from orderform", "orderform"},
        {"SELECT id FROM [order form] WHERE id = 1 ORDER BY id;", "order form"},
        {"select top 5 * from abc order by 交货日期,id", "abc"},
        {"select * from \"t\" group by x", "t"},
        {"select * from a, b", ""},
        {"select * from a inner join b on a.id = b.id", ""},
        {"select * from (select * from a)", ""},
        {"update orderform set x = 1", ""},
    };
    // Brackets and double quotes around the name are dropped, and top, where, order by and group
    // by do not hide it. Comma lists, joins, subqueries and statements other than select give an
    // empty string.
    for (const auto &c : cases)
        EXPECT_EQ(DatasetProvider::singleTableOf(QString::fromUtf8(c.sql)).toStdString(), c.table) << c.sql;
}
