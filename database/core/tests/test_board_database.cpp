/*
 * Checks the board database that createBoardDatabase and the make-board-db tool write. The tests
 * cover every table and view column in order, the field types clients see, and the rows the schema
 * ships. They also cover the tool's exit codes and that it leaves no temporary file behind, and
 * that the database the build ships has the same schema as a fresh one. Further tests check that
 * sample orders come out the same in two runs and follow the step order. The last two check the
 * declared types of computed view columns, and that a plain SQLite connection can read every view.
 */
#include "database_core/board_database.h"
#include "database_core/board_rules.h"
#include "test_support/temp_dir.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sys/wait.h>

using namespace qlkb;
namespace fs = std::filesystem;
using test::sqliteConnection;
using test::TempDir;

namespace {

std::vector<std::string> columnNames(db::Database &database, const std::string &table)
{
    std::vector<std::string> names;
    for (const auto &c : database.columns(table))
        names.push_back(c.name);
    return names;
}

// Runs the built tool from QLKB_BIN_DIR, or from the current folder, with its output discarded. It
// returns the exit code, or −1 if the tool did not exit normally. Arguments go into a shell
// command, so callers put paths in single quotes.
int runTool(const std::string &args)
{
    const char *bin = std::getenv("QLKB_BIN_DIR");
    const std::string cmd = std::string(bin ? bin : ".") + "/make-board-db " + args + " >/dev/null 2>&1";
    const int status = std::system(cmd.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// For example, numbered("工序", 1, 9, "_") gives 工序1_ to 工序9_.
std::vector<std::string> numbered(const std::string &stem, int from, int to, const std::string &suffix = "")
{
    std::vector<std::string> out;
    for (int i = from; i <= to; ++i)
        out.push_back(stem + std::to_string(i) + suffix);
    return out;
}

// The fold expression appends the lists in argument order.
template <typename... Parts> std::vector<std::string> concat(Parts &&...parts)
{
    std::vector<std::string> out;
    (out.insert(out.end(), parts.begin(), parts.end()), ...);
    return out;
}

} // namespace

TEST(BoardSchema, HasEveryTableColumnInOrderAndTheShippedRows)
{
    TempDir dir;
    const std::string file = dir.file("QLBillboard.db");
    boarddb::createBoardDatabase(file);
    db::Database database(sqliteConnection(file));

    using V = std::vector<std::string>;
    const V orderform =
        concat(V{"id", "订单编号", "客户", "下单日期", "订单数量", "交货日期", "型号", "紧急程度", "备注"},
               numbered("文本字段", 1, 4), V{"整数字段", "小数字段", "日期字段", "是否字段", "图片字段"},
               numbered("工序", 1, 9), V{"产线", "合格数量", "不合格数量"});
    EXPECT_EQ(columnNames(database, "orderform"), orderform);
    EXPECT_EQ(columnNames(database, "FieldSet"),
              (V{"id", "Field_Name", "DispName", "IFDisp", "show_order", "width", "Enable_dic", "dic"}));
    EXPECT_EQ(columnNames(database, "qx"), (V{"id", "用户", "密码", "字段列表"}));
    EXPECT_EQ(columnNames(database, "marquee"), (V{"id", "msg"}));
    EXPECT_EQ(database.tables(), (V{"FieldSet", "marquee", "orderform", "qx", "stored_procedure_params",
                                    "stored_procedures", "view_column_types"}));

    // The view repeats every order column, then adds the computed ones.
    const V abc = concat(orderform, V{"剩余天数", "完成数量", "差额", "完成率", "良率", "不良率"},
                         numbered("工序", 1, 9, "_"));
    EXPECT_EQ(columnNames(database, "abc"), abc);
    EXPECT_EQ(columnNames(database, "总体统计"), (V{"总订单数量", "总完成数量", "完成率"}));
    EXPECT_EQ(columnNames(database, "统计_产线"), (V{"产线", "总订单数量", "总完成数量"}));
    EXPECT_EQ(columnNames(database, "统计_型号"), (V{"型号", "总订单数量", "总完成数量"}));
    EXPECT_EQ(columnNames(database, "统计_客户"), (V{"客户", "总订单数量", "总完成数量"}));
    EXPECT_EQ(columnNames(database, "按月下单交付"), (V{"月份", "下单数量", "完成数量"}));

    // Field type codes the clients see for the order table.
    const auto cols = database.columns("orderform");
    // Positions follow the list above: 3 is 下单日期, 4 is 订单数量, 14 is 小数字段, 16 is 是否字段 and 17 is
    // 图片字段.
    EXPECT_EQ(cols[0].fieldType, db::FieldType::AutoInc);
    EXPECT_EQ(cols[1].fieldType, db::FieldType::WideString);
    EXPECT_EQ(cols[1].size, 50);
    EXPECT_EQ(cols[3].fieldType, db::FieldType::DateTime);
    EXPECT_EQ(cols[4].fieldType, db::FieldType::Integer);
    EXPECT_EQ(cols[14].fieldType, db::FieldType::BCD);
    EXPECT_EQ(cols[16].fieldType, db::FieldType::Boolean);
    EXPECT_EQ(cols[17].fieldType, db::FieldType::Blob);

    auto admin = database.prepare("SELECT 用户, 密码, 字段列表 FROM qx");
    ASSERT_TRUE(admin.step());
    EXPECT_EQ(admin.value(0).toText(), "admin");
    EXPECT_EQ(admin.value(1).toText(), "ODY0") << "Base64 of the GBK bytes of 864";
    // Exactly one user row.
    EXPECT_FALSE(admin.step());

    auto marquee = database.prepare("SELECT id, msg FROM marquee");
    ASSERT_TRUE(marquee.step());
    EXPECT_EQ(marquee.value(0), db::Value::integer(1));
    EXPECT_EQ(marquee.value(1), db::Value::text(""));

    // A FieldSet row for every order field but the key, each with a caption.
    auto caption = database.prepare("SELECT DispName FROM FieldSet WHERE Field_Name = ?");
    for (const auto &name : orderform) {
        if (name == "id")
            continue;
        caption.bind(0, db::Value::text(name));
        ASSERT_TRUE(caption.step()) << name;
        EXPECT_FALSE(caption.value(0).toText().empty()) << name;
        // Resetting lets the same statement run again for the next name.
        caption.reset();
    }
}

TEST(MakeBoardDb, WritesAFreshFileAndRefusesToOverwriteUnlessForced)
{
    TempDir dir;
    const std::string file = dir.file("QLBillboard.db");
    // Of orders 1 to 50, only order 40 gets a picture, hence the expected pair (50, 1).
    ASSERT_EQ(runTool("'" + file + "' --sample 50"), 0);
    auto count = [&] {
        db::Database database(sqliteConnection(file));
        auto st = database.prepare("SELECT count(*), sum(图片字段 IS NOT NULL) FROM orderform");
        st.step();
        return std::pair(st.value(0).toInteger(), st.value(1).toInteger());
    };
    EXPECT_EQ(count(), (std::pair<std::int64_t, std::int64_t>(50, 1)));
    // The checkpoint before the rename folds the log into the main file.
    EXPECT_FALSE(fs::exists(file + "-wal")) << "the database is one self-contained file";

    // Exit code 1 when the file exists and --force is not given.
    EXPECT_EQ(runTool("'" + file + "'"), 1);
    EXPECT_EQ(count().first, 50) << "a refused run leaves the file alone";

    // Forcing without --sample writes an empty order table over the old file.
    EXPECT_EQ(runTool("'" + file + "' --force"), 0);
    EXPECT_EQ(count().first, 0);

    // Exit code 2 for a missing path or a --sample that is not a number. A folder that does not
    // exist gives 1.
    EXPECT_EQ(runTool(""), 2);
    EXPECT_EQ(runTool("'" + dir.file("x.db") + "' --sample lots"), 2);
    EXPECT_EQ(runTool("'" + dir.file("missing/dir/x.db") + "'"), 1);
    // Every run wrote its work to a path.new-<pid> file first; none may remain.
    for (const auto &entry : fs::directory_iterator(dir.file("")))
        EXPECT_EQ(entry.path().filename(), "QLBillboard.db") << "no temporary file is left behind";
}

TEST(MakeBoardDb, TheBuildShipsACurrentBoardDatabaseWithoutOrders)
{
    const char *bin = std::getenv("QLKB_BIN_DIR");
    ASSERT_NE(bin, nullptr) << "QLKB_BIN_DIR names the folder of the built programs";
    const std::string built = (fs::path(bin) / "QLBillboard.db").string();
    ASSERT_TRUE(fs::exists(built)) << built;
    // Opening a file may change it (its journal mode): the build's file is read through a copy of it.
    TempDir dir;
    const std::string shipped = dir.file("shipped.db");
    fs::copy_file(built, shipped);
    const std::string fresh = dir.file("fresh.db");
    boarddb::createBoardDatabase(fresh);
    auto schemaOf = [](const std::string &file) {
        db::Database database(sqliteConnection(file));
        // Compares every schema entry (type, name and SQL) and requires both files to hold no
        // orders.
        auto st = database.prepare("SELECT type, name, sql FROM sqlite_schema ORDER BY type, name");
        std::vector<std::string> rows;
        while (st.step())
            rows.push_back(st.value(0).toText() + " " + st.value(1).toText() + ": " + st.value(2).toText());
        auto orders = database.prepare("SELECT count(*) FROM orderform");
        orders.step();
        EXPECT_EQ(orders.value(0).toInteger(), 0) << file;
        return rows;
    };
    EXPECT_EQ(schemaOf(shipped), schemaOf(fresh));
}

TEST(SampleOrders, AreDeterministicAndRealistic)
{
    TempDir dir;
    const std::string a = dir.file("a.db"), b = dir.file("b.db");
    // Both files are made in the same run, so both count from the same day.
    boarddb::createBoardDatabase(a, {.sampleOrders = 300});
    boarddb::createBoardDatabase(b, {.sampleOrders = 300});
    db::Database da(sqliteConnection(a)), dbb(sqliteConnection(b));
    const char *digest =
        "SELECT group_concat(订单编号 || 客户 || 下单日期 || 交货日期 || 订单数量 || 工序1 || 工序9 || "
        "coalesce(合格数量, '-') || length(图片字段), ',') FROM orderform";
    auto sa = da.prepare(digest), sb = dbb.prepare(digest);
    ASSERT_TRUE(sa.step() && sb.step());
    EXPECT_EQ(sa.value(0), sb.value(0));

    // Steps are done in order: no step is done while an earlier one is not.
    auto gaps = da.prepare(
        "SELECT count(*) FROM orderform WHERE "
        "(工序2 <> 0 AND 工序1 = 0) OR (工序3 <> 0 AND 工序2 = 0) OR (工序4 <> 0 AND 工序3 = 0) OR "
        "(工序5 <> 0 AND 工序4 = 0) OR (工序6 <> 0 AND 工序5 = 0) OR (工序7 <> 0 AND 工序6 = 0) OR "
        "(工序8 <> 0 AND 工序7 = 0) OR (工序9 <> 0 AND 工序8 = 0)");
    ASSERT_TRUE(gaps.step());
    EXPECT_EQ(gaps.value(0).toInteger(), 0);

    // With 300 orders, 12 are due today (every 25th) and 7 have a picture (every 40th).
    auto mix =
        da.prepare("SELECT sum(工序9 <> 0), sum(工序9 = 0 AND 交货日期 < date('now', 'localtime')), "
                   "sum(交货日期 = date('now', 'localtime') || ' 00:00:00'), sum(图片字段 IS NOT NULL), "
                   "count(DISTINCT 客户), count(DISTINCT 产线) FROM orderform");
    ASSERT_TRUE(mix.step());
    EXPECT_GT(mix.value(0).toInteger(), 0) << "some finished";
    EXPECT_GT(mix.value(1).toInteger(), 0) << "some overdue";
    EXPECT_GT(mix.value(2).toInteger(), 0) << "some due today";
    EXPECT_GT(mix.value(3).toInteger(), 0) << "some with a picture";
    EXPECT_GT(mix.value(4).toInteger(), 3);
    EXPECT_GT(mix.value(5).toInteger(), 1);

    auto jpeg = da.prepare("SELECT 图片字段 FROM orderform WHERE 图片字段 IS NOT NULL LIMIT 1");
    ASSERT_TRUE(jpeg.step());
    const db::ByteVector picture = jpeg.value(0).asBytes();
    ASSERT_GT(picture.size(), 4u);
    // JPEG data starts with the bytes FF D8.
    EXPECT_EQ(picture[0], 0xFF);
    EXPECT_EQ(picture[1], 0xD8) << "a JPEG";
}

TEST(BoardSchema, ComputedViewColumnsHaveStableTypesOnAnEmptyDatabaseAndOnNulls)
{
    // Registered before any statement is translated, so the column types come from
    // view_column_types.
    boarddb::registerBoardRules();
    TempDir dir;
    const std::string file = dir.file("QLBillboard.db");
    boarddb::createBoardDatabase(file);
    db::Database database(sqliteConnection(file));

    // Every computed column of every view has a declared type.
    auto declared = database.prepare("SELECT declared_type FROM view_column_types WHERE view_name = ? AND "
                                     "column_name = ?");
    for (const auto &view : database.views())
        for (const auto &column : database.columns(view)) {
            // Only columns without a declared type of their own need a row in the catalog table.
            if (!column.declaredType.empty())
                continue;
            declared.bind(0, db::Value::text(view));
            declared.bind(1, db::Value::text(column.name));
            EXPECT_TRUE(declared.step()) << view << "." << column.name << " has no declared type";
            declared.reset();
        }

    struct Expect
    {
        const char *sql;
        db::FieldType types[3];
    };
    using T = db::FieldType;
    const Expect cases[] = {
        {"select top 1 剩余天数, 完成率, 工序1_ from abc order by 交货日期,id",
         {T::Integer, T::Float, T::Integer}},
        {"select * from 总体统计", {T::Integer, T::Integer, T::Float}},
        {"select * from 统计_产线", {T::WideString, T::Integer, T::Integer}},
        {"select * from 按月下单交付", {T::WideString, T::Integer, T::Integer}},
    };
    // Runs each case and compares the field types of its first three columns; it runs once on the
    // empty table and once more after the inserts.
    auto check = [&](const char *when) {
        for (const auto &c : cases) {
            auto st = database.prepareJet(c.sql);
            st.step();
            for (int i = 0; i < 3; ++i)
                EXPECT_EQ(st.fieldType(i), c.types[i]) << when << ": " << c.sql << " column " << i;
        }
    };
    check("no orders");
    // The first order by delivery date has none: 剩余天数 is null in the first row.
    database.execute("INSERT INTO orderform (订单编号, 订单数量) VALUES ('x', 10)");
    database.execute("INSERT INTO orderform (订单编号, 订单数量, 交货日期) VALUES ('y', 10, '2026-01-01')");
    check("first value null");
}

TEST(BoardSchema, EveryViewReadsWithAPlainSqliteConnection)
{
    // Any SQLite tool must read the file: the views may not need the functions libs/db registers.
    TempDir dir;
    const std::string file = dir.file("QLBillboard.db");
    boarddb::createBoardDatabase(file, {.sampleOrders = 30});
    sqlite3 *plain = nullptr;
    // A read-only connection opened with the SQLite C API alone, without anything the database
    // layer adds.
    ASSERT_EQ(sqlite3_open_v2(file.c_str(), &plain, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    for (const char *view : {"abc", "总体统计", "统计_产线", "统计_型号", "统计_客户", "按月下单交付"}) {
        sqlite3_stmt *st = nullptr;
        const std::string sql = std::string("SELECT * FROM ") + view;
        ASSERT_EQ(sqlite3_prepare_v2(plain, sql.c_str(), -1, &st, nullptr), SQLITE_OK)
            << view << ": " << sqlite3_errmsg(plain);
        int rc;
        // Stepping to the end brings out an error that only shows while rows are computed, such as
        // a call to an unknown function.
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        }
        EXPECT_EQ(rc, SQLITE_DONE) << view << ": " << sqlite3_errmsg(plain);
        sqlite3_finalize(st);
    }
    sqlite3_close_v2(plain);
}
