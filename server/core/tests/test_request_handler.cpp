// Request handling on one database session, against a real board database file.
#include "param_binder.h"
#include "request_handler.h"
#include "value_convert.h"

#include "database_core/board_database.h"
#include "wire/vocabulary.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace qlkb;
using namespace qlkb::server;
using wire::Value;

namespace {

struct CollectingSink : RequestSink
{
    std::vector<wire::Message> sent;
    QStringList lines;
    void sendFrame(QByteArray frame) override
    {
        QString error;
        std::optional<wire::Message> message = wire::decodePayload(frame.mid(4), &error);
        ASSERT_TRUE(message) << "bad answer frame: " << error.toStdString();
        sent.push_back(std::move(*message));
    }
    void log(const QString &line) override { lines << line; }
    bool cancelled() const override { return false; }

    template <typename T> const T &last() const { return std::get<T>(sent.back()); }
    // The rows of a streamed answer (header, batches, end), or an empty list after an error.
    QList<wire::Row> rows() const
    {
        QList<wire::Row> out;
        for (const auto &m : sent)
            if (auto *b = std::get_if<wire::RowBatch>(&m))
                out += b->rows;
        return out;
    }
    wire::ColumnList columns() const
    {
        for (const auto &m : sent)
            if (auto *h = std::get_if<wire::ResultHeader>(&m))
                return h->columns;
        return {};
    }
};

class RequestHandlerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        const std::string path = dir.filePath("QLBillboard.db").toStdString();
        boarddb::createBoardDatabase(path);
        connection = QStringLiteral("Provider=SQLite;Data Source='%1'").arg(QString::fromStdString(path));
        handler = std::make_unique<RequestHandler>(connection);
    }

    CollectingSink run(const wire::Message &request, LoginKind login = LoginKind::Board)
    {
        CollectingSink sink;
        RequestContext context;
        context.login = login;
        handler->handle(request, context, sink);
        return sink;
    }

    Value selectOne(const QString &sql)
    {
        CollectingSink sink = run(wire::Select{1, {}, sql, {}});
        const auto rows = sink.rows();
        return rows.isEmpty() ? Value::text("<no row>") : rows[0][0];
    }

    QTemporaryDir dir;
    QString connection;
    std::unique_ptr<RequestHandler> handler;
};

wire::Param in(const char *name, wire::FieldType type, Value v)
{
    return {QString::fromUtf8(name), wire::ParamDirection::Input, type, std::move(v)};
}

} // namespace

TEST_F(RequestHandlerTest, ParametersConvertByTheirFieldType)
{
    using enum wire::FieldType;
    struct Case
    {
        const char *name;
        wire::Param param;
        Value expected; // what "select :p" answers after binding
    };
    const Case cases[] = {
        {"null integer binds NULL", in("p", Integer, Value::null()), Value::null()},
        {"integer from text", in("p", Integer, Value::text("42")), Value::integer(42)},
        {"boolean true is -1", in("p", Boolean, Value::integer(1)), Value::integer(-1)},
        {"boolean text false", in("p", Boolean, Value::text("false")), Value::integer(0)},
        {"float", in("p", Float, Value::text("2.5")), Value::real(2.5)},
        {"BCD rounds to four places", in("p", BCD, Value::real(1.23456)), Value::text("1.2346")},
        {"date gets its time part", in("p", Date, Value::text("2026-12-01")),
         Value::text("2026-12-01 00:00:00")},
        {"time that is no date stays text", in("p", Time, Value::text("10:30:00")), Value::text("10:30:00")},
        {"string from integer", in("p", String, Value::integer(7)), Value::text("7")},
        {"graphic binds bytes", in("p", Graphic, Value::bytes("\x01\x02")), Value::bytes("\x01\x02")},
        {"memo binds text", in("p", Memo, Value::bytes("abc")), Value::text("abc")},
        {"name case is ignored", in("P", Integer, Value::integer(5)), Value::integer(5)},
    };
    for (const Case &c : cases) {
        CollectingSink sink = run(wire::Select{1, {}, QStringLiteral("select :p as v"), {c.param}});
        ASSERT_TRUE(std::holds_alternative<wire::ResultEnd>(sink.sent.back())) << c.name;
        EXPECT_EQ(sink.rows().at(0).at(0), c.expected)
            << c.name << ": got " << sink.rows()[0][0].toString().toStdString();
    }
}

TEST_F(RequestHandlerTest, ParameterListsThatDoNotFitFailTheRequest)
{
    using enum wire::FieldType;
    struct Case
    {
        const char *name;
        wire::ParamList params;
        const char *error;
    };
    const Case cases[] = {
        {"unknown name", {in("q", Integer, Value::integer(1))}, "Parameter 'q' not found"},
        {"more items than parameters",
         {in("p", Integer, Value::integer(1)), in("p", Integer, Value::integer(2))},
         "More parameter values"},
        {"not a number", {in("p", Integer, Value::text("abc"))}, "is not a number"},
        {"integer out of range", {in("p", Integer, Value::integer(1ll << 40))}, "out of the integer range"},
        {"not a date", {in("p", DateTime, Value::text("yesterday"))}, "is not a date"},
    };
    for (const Case &c : cases) {
        CollectingSink sink = run(wire::Select{3, {}, QStringLiteral("select :p as v"), c.params});
        const auto *error = std::get_if<wire::Error>(&sink.sent.back());
        ASSERT_TRUE(error) << c.name;
        EXPECT_EQ(error->requestId, 3u);
        EXPECT_TRUE(error->text.contains(QLatin1String(c.error)))
            << c.name << ": " << error->text.toStdString();
    }
    // Output items are skipped entirely, null or not.
    wire::Param out{"p", wire::ParamDirection::Output, Integer, Value::integer(9)};
    CollectingSink sink =
        run(wire::Select{4, {}, QStringLiteral("select coalesce(:p, 'unbound') as v"), {out}});
    EXPECT_EQ(sink.rows().at(0).at(0), Value::text("unbound"));
}

TEST_F(RequestHandlerTest, ExecuteFailureIsAnsweredAndLogged)
{
    CollectingSink sink = run(wire::Execute{5, {}, QStringLiteral("delete from nosuch"), {}});
    const auto &r = sink.last<wire::ExecResult>();
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.error.contains("no such table"));
    ASSERT_EQ(sink.lines.size(), 1);
    EXPECT_EQ(sink.lines[0], QStringLiteral("Exec SQL Error->") + r.error);
}

TEST_F(RequestHandlerTest, BlobFetchAnswersOnlyBlobAndMemoFields)
{
    ASSERT_TRUE(run(wire::Execute{
                        1,
                        {},
                        QStringLiteral("insert into orderform (id, 订单编号, 图片字段) values (7, 'x', :b)"),
                        {in("b", wire::FieldType::Blob, Value::bytes("PIC"))}})
                    .last<wire::ExecResult>()
                    .ok);
    struct Case
    {
        const char *field;
        const char *where;
        bool found;
        QByteArray data;
    };
    const Case cases[] = {
        {"图片字段", "where id=7", true, "PIC"},
        {"图片字段", "where\r\nid=7", true, "PIC"}, // CR-LF stands for a blank
        {"图片字段", "where id=8", false, {}},
        {"订单编号", "where id=7", false, {}}, // a text field is no blob
    };
    for (const Case &c : cases) {
        CollectingSink sink =
            run(wire::BlobFetch{2, {}, "orderform", QString::fromUtf8(c.field), QString::fromUtf8(c.where)});
        const auto *r = std::get_if<wire::BlobResult>(&sink.sent.back());
        ASSERT_TRUE(r) << c.where;
        EXPECT_EQ(r->found, c.found) << c.where;
        EXPECT_EQ(r->data, c.data) << c.where;
    }
}

TEST_F(RequestHandlerTest, NullAndEmptyBlobsDifferInSelectsNotInBlobFetch)
{
    // An empty blob parameter stores an empty blob, a null one NULL.
    for (const auto &[id, value] : {std::pair{1, Value::bytes({})}, std::pair{2, Value::null()}})
        ASSERT_TRUE(
            run(wire::Execute{1,
                              {},
                              QStringLiteral("insert into orderform (id, 图片字段) values (%1, :b)").arg(id),
                              {in("b", wire::FieldType::Blob, value)}})
                .last<wire::ExecResult>()
                .ok);
    CollectingSink rows =
        run(wire::Select{2, {}, QStringLiteral("select 图片字段 from orderform order by id"), {}});
    ASSERT_EQ(rows.rows().size(), 2);
    EXPECT_EQ(rows.rows()[0][0], Value::bytes({}));
    EXPECT_EQ(rows.rows()[1][0], Value::null());
    for (const char *where : {"where id=1", "where id=2"}) {
        CollectingSink sink = run(wire::BlobFetch{3, {}, "orderform", QStringLiteral("图片字段"), where});
        EXPECT_EQ(std::get<wire::BlobResult>(sink.sent.back()), (wire::BlobResult{3, true, {}})) << where;
    }
}

TEST_F(RequestHandlerTest, AutoIncrementIsTheClientsOwn)
{
    CollectingSink none = run(wire::AutoIncrementFetch{1, {}, {}, {}});
    EXPECT_FALSE(none.last<wire::AutoIncrementResult>().found);

    CollectingSink sink;
    const RequestOutcome outcome = handler->handle(
        wire::Execute{2, {}, QStringLiteral("insert into orderform (订单编号) values ('n')"), {}}, {}, sink);
    ASSERT_TRUE(outcome.lastInsertId);
    CollectingSink answer;
    handler->handle(wire::AutoIncrementFetch{3, {}, {}, {}}, RequestContext{outcome.lastInsertId}, answer);
    EXPECT_EQ(answer.last<wire::AutoIncrementResult>().value, *outcome.lastInsertId);

    // An update inserts nothing: the client's key stays what it was.
    CollectingSink update;
    EXPECT_FALSE(
        handler->handle(wire::Execute{4, {}, QStringLiteral("update orderform set 备注='x'"), {}}, {}, update)
            .lastInsertId);
}

TEST_F(RequestHandlerTest, StoredProceduresAreSavedParameterQueries)
{
    ASSERT_TRUE(
        run(wire::Execute{
                1,
                {},
                QStringLiteral(
                    "insert into stored_procedures (name, sql_text) values "
                    "('OrdersOfLine', 'select 订单编号 from orderform where 产线 = :line order by id')"),
                {}})
            .last<wire::ExecResult>()
            .ok);
    ASSERT_TRUE(
        run(wire::Execute{
                1,
                {},
                QStringLiteral("insert into stored_procedure_params values ('OrdersOfLine', 'line', 1)"),
                {}})
            .last<wire::ExecResult>()
            .ok);
    ASSERT_TRUE(
        run(wire::Execute{
                1,
                {},
                QStringLiteral(
                    "insert into orderform (订单编号, 产线) values ('a', 'L1'), ('b', 'L2'), ('c', 'L1')"),
                {}})
            .last<wire::ExecResult>()
            .ok);

    const wire::Param line = in("line", wire::FieldType::String, Value::text("L1"));
    const wire::Param echo{"note", wire::ParamDirection::InputOutput, wire::FieldType::String,
                           Value::text("kept")};
    CollectingSink rows = run(wire::StoredProcedure{2, {}, QStringLiteral("ordersofline;1"), {line}, false});
    ASSERT_EQ(rows.rows().size(), 2);
    EXPECT_EQ(rows.rows()[1][0], Value::text("c"));

    // An input the procedure lacks fails the call, and nothing runs.
    CollectingSink bad =
        run(wire::StoredProcedure{3, {}, QStringLiteral("OrdersOfLine"), {line, echo}, false});
    EXPECT_TRUE(std::get<wire::Error>(bad.sent.back()).text.contains("note"));
    CollectingSink missing = run(wire::StoredProcedure{4, {}, QStringLiteral("nosuch"), {}, true});
    EXPECT_TRUE(std::get<wire::Error>(missing.sent.back()).text.contains("not found"));

    CollectingSink procs = run(wire::MetaData{5, wire::metadata_kind::kStoredProcs, {}, {}, {}});
    ASSERT_EQ(procs.rows().size(), 1);
    EXPECT_EQ(procs.rows()[0][0], Value::text("OrdersOfLine"));

    CollectingSink params =
        run(wire::MetaData{6, wire::metadata_kind::kStoredProcColumns, {}, "OrdersOfLine;1", {}});
    ASSERT_EQ(params.rows().size(), 1);
    EXPECT_EQ(params.rows()[0][0], Value::text("line"));
    EXPECT_EQ(params.rows()[0][1], Value::integer(qint64(wire::FieldType::String)));
    EXPECT_EQ(params.rows()[0][3], Value::integer(1));
    EXPECT_EQ(params.lines, (QStringList{"ColumnName", "ColumnType", "ColumnSize", "ParamType", "line"}));
}

TEST_F(RequestHandlerTest, TableListLeavesOutTheDatabasesOwnCatalogs)
{
    // A table named like a catalog but for the user's data stays listed.
    ASSERT_TRUE(run(wire::Execute{1, {}, QStringLiteral("create table view_column_types_old (a)"), {}},
                    LoginKind::Admin)
                    .last<wire::ExecResult>()
                    .ok);
    CollectingSink tables = run(wire::MetaData{2, wire::metadata_kind::kTables, {}, {}, {}});
    QStringList names;
    for (const wire::Row &row : tables.rows())
        names << row[0].toString();
    for (const char *listed : {"orderform", "marquee", "qx", "view_column_types_old"})
        EXPECT_TRUE(names.contains(QString::fromUtf8(listed))) << listed;
    for (const char *hidden : {"stored_procedures", "stored_procedure_params", "view_column_types"})
        EXPECT_FALSE(names.contains(QString::fromUtf8(hidden), Qt::CaseInsensitive)) << hidden;
}

TEST_F(RequestHandlerTest, MetadataKindsWithoutRowsAnswerEmpty)
{
    CollectingSink dbms = run(wire::MetaData{1, wire::metadata_kind::kDBMSName, {}, {}, {}});
    ASSERT_EQ(dbms.rows().size(), 1);
    EXPECT_EQ(dbms.rows()[0][1], Value::text("Main"));
    // Each known kind answers its own columns; a kind the server does not know answers "Default".
    using namespace wire::metadata_kind;
    const struct
    {
        quint8 kind;
        const char *firstColumn;
        int columns;
    } cases[] = {{kIndexes, "IndexName", 1},
                 {kPrimeKeys, "FieldName", 1},
                 {kViews, "ViewName", 3},
                 {kForeignKeys, "FieldName", 3},
                 {kSystemTables, "TableName", 3},
                 {kVCLFields, "FieldName", 3},
                 {kOtherMetaData, "Name", 2},
                 {kTriggers, "TriggerName", 2},
                 {0, "Default", 1},
                 {14, "Default", 1},
                 {200, "Default", 1}};
    for (const auto &c : cases) {
        CollectingSink sink = run(wire::MetaData{2, c.kind, {}, "orderform", {}});
        EXPECT_TRUE(std::holds_alternative<wire::ResultEnd>(sink.sent.back())) << int(c.kind);
        EXPECT_TRUE(sink.rows().isEmpty()) << int(c.kind);
        ASSERT_EQ(sink.columns().size(), c.columns) << int(c.kind);
        EXPECT_EQ(sink.columns()[0].name, QString::fromLatin1(c.firstColumn)) << int(c.kind);
    }
}

TEST_F(RequestHandlerTest, MarqueeIsStoredAsSentOrRefused)
{
    EXPECT_EQ(handler->storeMarquee(QStringLiteral("a'b\"c")), QString());
    EXPECT_EQ(selectOne(QStringLiteral("select msg from marquee where id=1")), Value::text("a'b\"c"));
    run(wire::Execute{1, {}, QStringLiteral("delete from marquee"), {}});
    EXPECT_TRUE(handler->storeMarquee(QStringLiteral("x")).contains("no row with id 1"));
}

TEST_F(RequestHandlerTest, MissingDatabaseFailsEachRequestWithItsMessage)
{
    RequestHandler missing(QStringLiteral("Provider=SQLite;Data Source='%1'").arg(dir.filePath("gone.db")));
    CollectingSink sink;
    missing.handle(wire::Select{9, {}, QStringLiteral("select 1"), {}}, {}, sink);
    const auto &error = sink.last<wire::Error>();
    EXPECT_EQ(error.requestId, 9u);
    EXPECT_TRUE(error.text.contains("gone.db")) << error.text.toStdString();
    EXPECT_FALSE(missing.isOpen());
}

TEST_F(RequestHandlerTest, LargeResultsComeInBoundedBatches)
{
    CollectingSink sink = run(wire::Select{
        1,
        {},
        QStringLiteral(
            "with recursive n(i) as (select 1 union all select i + 1 from n where i < 1200) select i from n"),
        {}});
    int batches = 0;
    for (const auto &m : sink.sent)
        if (auto *b = std::get_if<wire::RowBatch>(&m)) {
            ++batches;
            EXPECT_LE(b->rows.size(), wire::kRowBatchRows);
        }
    EXPECT_EQ(batches, 3);
    EXPECT_EQ(sink.last<wire::ResultEnd>().totalRows, 1200u);
}

TEST_F(RequestHandlerTest, ProviderRequestsNameTheMissingProvider)
{
    CollectingSink sink = run(wire::Provider{4, QStringLiteral("dsp1"), {}});
    const auto &error = sink.last<wire::Error>();
    EXPECT_EQ(error.requestId, 4u);
    EXPECT_EQ(error.text, QStringLiteral("Provider not found: dsp1"));
}

// Rows are encoded straight from database values; a client must decode exactly what the value-by-value
// conversion gives, for every kind and the awkward ones (early years, invalid UTF-8 in a text column).
TEST(ValueConvert, StreamedEncodingEqualsTheValueConversion)
{
    const std::vector<db::Value> values{
        db::Value::null(),
        db::Value::integer(-42),
        db::Value::real(0.1),
        db::Value::decimal("1234.5600"),
        db::Value::dateTime(*db::DateTime::parse("2026-12-12 08:05:09")),
        db::Value::dateTime(*db::DateTime::parse("0099-01-02")),
        db::Value::text("客户 'A'"),
        db::Value::text(std::string("a\xff"
                                    "b",
                                    3)),
        db::Value::text({}),
        db::Value::bytes({0, 1, 255}),
    };
    for (const db::Value &v : values) {
        wire::RowWriter streamed, converted;
        writeWire(streamed, v);
        converted.value(toWire(v));
        wire::RowBatchBuilder a(1), b(1);
        a.append(streamed);
        b.append(converted);
        EXPECT_EQ(a.takeFrame().toHex(), b.takeFrame().toHex()) << v.toText();
    }
}

// Rows are streamed from the engine's own memory (db::Statement::view) without a copy per value. Every
// value of a table of awkward values must give the bytes of the value-by-value conversion (db::Value,
// then the wire Value with its QString), and a few are pinned to their bytes on the wire.
TEST(ValueConvert, ValuesReadWithoutACopyEncodeAsTheirConversion)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string file = dir.filePath("values.db").toStdString();
    boarddb::createBoardDatabase(file, {.sampleOrders = 60});
    db::Database database("Provider=SQLite;Data Source='" + file + "'");
    database.execute("CREATE TABLE g (label TEXT, t VARCHAR(50), n INTEGER, r FLOAT, d DECIMAL(18,4), "
                     "dt DATETIME, b BLOB)");
    database.execute("INSERT INTO g VALUES "
                     "('nulls', NULL, NULL, NULL, NULL, NULL, NULL),"
                     "('empty', '', 0, 0.0, 0, '', zeroblob(0)),"
                     "('limits', 'x', -9223372036854775808, -0.0, 9223372036854775807, '0001-01-01', x'00'),"
                     "('numbers', '12', 9223372036854775807, 0.1, 12.5, '2026-12-12', x'00ff00'),"
                     "('chinese', '客户 ''华东''', -1, 1e300, '1234.5600', '2026-12-12 08:30:00', x'e5aea2'),"
                     "('not dates', 'soon', 45000, -2.5e-300, 'abc', '2026-02-30', 'text in a blob column'),"
                     "('odd dates', '2026-12-12', 1, 3.0, 1e20, '2026/1/5 8:30', 45000.5),"
                     "('bad utf-8', CAST(x'61ff62' AS TEXT), 2, 1.5, CAST(x'31ff' AS TEXT), '12:30', '')");
    const char *const selects[] = {
        "SELECT * FROM g ORDER BY rowid",
        // Expression columns, typed by their values.
        "SELECT label, t || '!', n * 2, r / 2, typeof(d), upper(dt), length(b), b FROM g ORDER BY rowid",
        // Rows of the board's view: decimals, date-times, Chinese text, a picture, computed columns.
        "SELECT * FROM abc",
    };
    for (const char *sql : selects) {
        auto st = database.prepare(sql);
        int rows = 0;
        while (st.step()) {
            ++rows;
            for (int i = 0; i < st.columnCount(); ++i) {
                wire::RowWriter direct, converted;
                writeWire(direct, st.view(i));
                converted.value(toWire(st.value(i)));
                wire::RowBatchBuilder a(1), b(1);
                a.append(direct);
                b.append(converted);
                EXPECT_EQ(a.takeFrame().toHex().toStdString(), b.takeFrame().toHex().toStdString())
                    << sql << ", row " << rows << ", column " << st.columnName(i);
            }
        }
        EXPECT_GE(rows, 8) << sql;
    }

    // The wire bytes of single values: kind, then the payload (big-endian; text and bytes with a 32-bit
    // byte count).
    struct Pinned
    {
        const char *label;
        const char *column;
        const char *hex;
    };
    const Pinned pinned[] = {
        {"nulls", "t", "00"},
        {"empty", "t", "0500000000"},
        {"empty", "b", "0600000000"},
        {"chinese", "n", "01ffffffffffffffff"},
        {"numbers", "r", "023fb999999999999a"},
        {"numbers", "d", "030000000431322e35"},
        {"chinese", "d", "0300000007313233342e3536"}, // the column's affinity made it a number
        {"numbers", "dt", "0400000013323032362d31322d31322030303a30303a3030"},
        {"not dates", "dt", "050000000a323032362d30322d3330"},
        {"chinese", "t", "050000000fe5aea2e688b72027e58d8ee4b89c27"},
        {"numbers", "b", "060000000300ff00"},
        {"bad utf-8", "t", "050000000561efbfbd62"},
    };
    for (const Pinned &p : pinned) {
        auto st = database.prepare(std::string("SELECT ") + p.column + " FROM g WHERE label = ?");
        st.bind(0, db::Value::text(p.label));
        ASSERT_TRUE(st.step()) << p.label;
        wire::RowWriter row;
        writeWire(row, st.view(0));
        wire::RowBatchBuilder batch(1);
        batch.append(row);
        // After the frame's header: length 4, version 1, type 1, request id 4, row count 4.
        EXPECT_EQ(batch.takeFrame().mid(14).toHex().toStdString(), p.hex) << p.label << " " << p.column;
    }
}

// A statement text sent again reuses its prepared statement and its encoded header; the header must
// still follow the statement when the table changes under it or an expression column changes type, and
// carry the new request's id.
TEST_F(RequestHandlerTest, RepeatedSelectsAnswerTheColumnsOfTheirOwnRun)
{
    run(wire::Execute{1, {}, QStringLiteral("create table t (a integer, b varchar(10))"), {}},
        LoginKind::Admin);
    run(wire::Execute{2, {}, QStringLiteral("insert into t values (1, 'x')"), {}});
    const QString sql = QStringLiteral("select *, :v as e from t");
    auto header = [](const CollectingSink &sink) {
        for (const auto &m : sink.sent)
            if (auto *h = std::get_if<wire::ResultHeader>(&m))
                return *h;
        return wire::ResultHeader{};
    };
    const wire::ResultHeader first =
        header(run(wire::Select{10, {}, sql, {in("v", wire::FieldType::Integer, Value::integer(7))}}));
    ASSERT_EQ(first.columns.size(), 3);
    EXPECT_EQ(first.requestId, 10u);

    const CollectingSink again =
        run(wire::Select{11, {}, sql, {in("v", wire::FieldType::Integer, Value::integer(8))}});
    EXPECT_EQ(header(again).requestId, 11u);
    EXPECT_EQ(header(again).columns, first.columns);
    EXPECT_EQ(again.rows().value(0).value(2), Value::integer(8));

    const wire::ResultHeader retyped =
        header(run(wire::Select{12, {}, sql, {in("v", wire::FieldType::String, Value::text("s"))}}));
    EXPECT_NE(retyped.columns[2].fieldType, first.columns[2].fieldType);

    run(wire::Execute{3, {}, QStringLiteral("alter table t add column c float"), {}}, LoginKind::Admin);
    const CollectingSink widened =
        run(wire::Select{13, {}, sql, {in("v", wire::FieldType::Integer, Value::integer(7))}});
    ASSERT_EQ(header(widened).columns.size(), 4);
    EXPECT_EQ(header(widened).columns[2].name, QStringLiteral("c"));
    EXPECT_EQ(widened.rows().value(0).size(), 4);

    run(wire::Execute{4, {}, QStringLiteral("alter table t rename column b to renamed"), {}},
        LoginKind::Admin);
    const wire::ResultHeader renamed =
        header(run(wire::Select{14, {}, sql, {in("v", wire::FieldType::Integer, Value::integer(7))}}));
    ASSERT_EQ(renamed.columns.size(), 4);
    EXPECT_EQ(renamed.columns[1].name, QStringLiteral("renamed"));
}

// The error a Select or an Execute of `sql` is answered with ("" when it succeeded).
QString errorOf(const CollectingSink &sink)
{
    if (const auto *r = std::get_if<wire::ExecResult>(&sink.sent.back()))
        return r->ok ? QString() : r->error;
    if (const auto *e = std::get_if<wire::Error>(&sink.sent.back()))
        return e->text;
    return {};
}

TEST(LoginKind, OnlyTheAdministrationApplicationMayChangeTheSchema)
{
    EXPECT_EQ(loginKindOf(QLatin1String(wire::kAdminApplication)), LoginKind::Admin);
    EXPECT_EQ(loginKindOf(QLatin1String(wire::kBoardApplication)), LoginKind::Board);
    EXPECT_EQ(loginKindOf(QStringLiteral("adminclient")), LoginKind::Board);
    EXPECT_EQ(loginKindOf({}), LoginKind::Board);
}

// One session serves boards and the administration program in turn: each request runs under its own
// client's policy, whatever the request before it was allowed.
TEST_F(RequestHandlerTest, StatementsAreRefusedByNameUnderTheClientsPolicy)
{
    struct Case
    {
        const char *sql;
        const char *refusal;  // what the error names
        bool allowedForAdmin; // a schema change
    };
    const Case cases[] = {
        {"BEGIN", "refused: BEGIN", false},
        {"begin immediate transaction", "refused: BEGIN", false},
        {"SAVEPOINT sp", "refused: SAVEPOINT", false},
        {"RELEASE sp", "refused: RELEASE", false},
        {"COMMIT", "refused: COMMIT", false},
        {"ROLLBACK", "refused: ROLLBACK", false},
        {"ATTACH 'other.db' AS other", "refused: ATTACH", false},
        {"VACUUM INTO 'copy.db'", "refused: VACUUM INTO", false},
        {"PRAGMA writable_schema=ON", "refused: PRAGMA writable_schema", false},
        {"PRAGMA query_only=1", "refused: PRAGMA query_only", false},
        {"PRAGMA locking_mode=EXCLUSIVE", "refused: PRAGMA locking_mode", false},
        {"PRAGMA synchronous=OFF", "refused: PRAGMA synchronous with a value", false},
        {"create table made_here (a)", "refused: CREATE TABLE", true},
        {"create temp view abc as select 1 as x", "refused: CREATE TEMP VIEW", true},
    };
    for (const Case &c : cases) {
        for (LoginKind login : {LoginKind::Board, LoginKind::Admin}) {
            const bool allowed = login == LoginKind::Admin && c.allowedForAdmin;
            const QString what =
                QStringLiteral("%1 as %2").arg(c.sql, login == LoginKind::Admin ? "admin" : "board");
            const CollectingSink exec = run(wire::Execute{1, {}, QString::fromUtf8(c.sql), {}}, login);
            const CollectingSink select = run(wire::Select{2, {}, QString::fromUtf8(c.sql), {}}, login);
            if (allowed) {
                EXPECT_EQ(errorOf(exec), QString()) << what.toStdString();
            } else {
                for (const CollectingSink *sink : {&exec, &select})
                    EXPECT_TRUE(errorOf(*sink).startsWith(QLatin1String(c.refusal)))
                        << what.toStdString() << ": " << errorOf(*sink).toStdString();
            }
            EXPECT_FALSE(handler->database()->inTransaction()) << what.toStdString();
        }
        run(wire::Execute{3, {}, QStringLiteral("drop table if exists made_here"), {}}, LoginKind::Admin);
    }
    // The refused settings took no effect: the session still writes, and takes no lock that keeps
    // another connection from writing after it.
    EXPECT_EQ(
        errorOf(run(wire::Execute{4, {}, QStringLiteral("update marquee set msg = 'w' where id = 1"), {}})),
        QString());
    db::Database other(connection.toStdString());
    EXPECT_EQ(other.prepare("update marquee set msg = 'v' where id = 1").execute(), 1);
}

// A transaction the server opened for its client spans requests; one opened any other way ends with
// the request, so that no write after it can be acknowledged and then lost.
TEST_F(RequestHandlerTest, OnlyTheServersOwnTransactionOutlivesARequest)
{
    run(wire::Select{1, {}, QStringLiteral("select 1"), {}}); // opens the connection
    db::Database &db = *handler->database();
    db.setSqlPolicy(db::SqlPolicy::Unrestricted);
    db.execute("BEGIN");
    db.execute("update marquee set msg = 'stray' where id = 1");
    CollectingSink after =
        run(wire::Select{2, {}, QStringLiteral("select msg from marquee where id = 1"), {}});
    EXPECT_FALSE(db.inTransaction());
    EXPECT_TRUE(after.lines.contains(QStringLiteral("Rolled back a transaction the request left open")))
        << after.lines.join('|').toStdString();
    EXPECT_NE(selectOne(QStringLiteral("select msg from marquee where id = 1")), Value::text("stray"));

    ASSERT_TRUE(std::holds_alternative<wire::Done>(run(wire::TransactionBegin{3, {}, {}}).sent.back()));
    CollectingSink write =
        run(wire::Execute{4, {}, QStringLiteral("update marquee set msg = 'kept' where id = 1"), {}});
    EXPECT_EQ(errorOf(write), QString());
    EXPECT_TRUE(db.inTransaction());
    EXPECT_TRUE(handler->inTransaction());
    EXPECT_TRUE(write.lines.isEmpty()) << write.lines.join('|').toStdString();
    ASSERT_TRUE(std::holds_alternative<wire::Done>(run(wire::TransactionEnd{5, {}, true}).sent.back()));

    db::Database other(connection.toStdString());
    auto st = other.prepare("select msg from marquee where id = 1");
    ASSERT_TRUE(st.step());
    EXPECT_EQ(st.value(0).toText(), "kept");
}

// A statement that fails inside the client's transaction can make the database roll the whole transaction
// back. The client's later writes must not then commit one by one as if the transaction still held them.
TEST_F(RequestHandlerTest, ATransactionTheDatabaseEndedRefusesItsStatementsUntilItEnds)
{
    for (const bool commit : {true, false}) {
        ASSERT_TRUE(std::holds_alternative<wire::Done>(run(wire::TransactionBegin{1, {}, {}}).sent.back()));
        run(wire::Execute{2, {}, QStringLiteral("update marquee set msg = 'first' where id = 1"), {}});
        CollectingSink conflict = run(wire::Execute{
            3, {}, QStringLiteral("insert or rollback into marquee (id, msg) values (1, 'twice')"), {}});
        ASSERT_NE(errorOf(conflict), QString());
        ASSERT_FALSE(handler->database()->inTransaction()) << "the conflict should end the transaction";

        CollectingSink later =
            run(wire::Execute{4, {}, QStringLiteral("update marquee set msg = 'second' where id = 1"), {}});
        EXPECT_TRUE(errorOf(later).contains(QStringLiteral("end it with TransactionEnd")))
            << errorOf(later).toStdString();
        EXPECT_TRUE(handler->inTransaction());

        const wire::Message end = run(wire::TransactionEnd{5, {}, commit}).sent.back();
        EXPECT_EQ(std::holds_alternative<wire::Error>(end), commit)
            << "a commit of it fails, a rollback ends it";
        EXPECT_FALSE(handler->inTransaction());
        EXPECT_NE(selectOne(QStringLiteral("select msg from marquee where id = 1")), Value::text("second"));
        EXPECT_NE(selectOne(QStringLiteral("select msg from marquee where id = 1")), Value::text("first"));
    }
    // The session serves as before.
    EXPECT_EQ(errorOf(run(
                  wire::Execute{6, {}, QStringLiteral("update marquee set msg = 'after' where id = 1"), {}})),
              QString());
    EXPECT_EQ(selectOne(QStringLiteral("select msg from marquee where id = 1")), Value::text("after"));
}

TEST_F(RequestHandlerTest, TempObjectsOfTheAdministrationEndWithItsRequest)
{
    const CollectingSink made = run(
        wire::Execute{1, {}, QStringLiteral("create temp view abc as select 1 as x"), {}}, LoginKind::Admin);
    EXPECT_EQ(errorOf(made), QString());
    EXPECT_TRUE(made.lines.contains(QStringLiteral("Dropped the TEMP objects the request made")))
        << made.lines.join('|').toStdString();
    EXPECT_FALSE(handler->database()->hasTempObjects());
    // The board's next request on this session reads the real view.
    const CollectingSink board = run(wire::Select{2, {}, QStringLiteral("select * from abc"), {}});
    EXPECT_GT(board.columns().size(), 1);

    // A TEMP trigger on a real table would act on every later write of the session.
    const QString trigger = QStringLiteral(
        "create temp trigger wipe after update on marquee begin update marquee set msg = 'wiped'; end");
    EXPECT_EQ(errorOf(run(wire::Execute{3, {}, trigger, {}}, LoginKind::Admin)), QString());
    run(wire::Execute{4, {}, QStringLiteral("update marquee set msg = 'board' where id = 1"), {}});
    EXPECT_EQ(selectOne(QStringLiteral("select msg from marquee where id = 1")), Value::text("board"));

    // Also inside the administration's own transaction.
    run(wire::TransactionBegin{3, {}, {}}, LoginKind::Admin);
    run(wire::Execute{4, {}, QStringLiteral("create temp table scratch (a)"), {}}, LoginKind::Admin);
    EXPECT_FALSE(handler->database()->hasTempObjects());
    run(wire::TransactionEnd{5, {}, true}, LoginKind::Admin);
    // An administration request that made none logs nothing.
    EXPECT_TRUE(run(wire::Select{6, {}, QStringLiteral("select 1"), {}}, LoginKind::Admin).lines.isEmpty());
}
