/*
 * Tests the value and packet conversions of the data packet layer in both directions.
 * appendValueJson writes one value according to its column type, and packetJson writes column
 * descriptions plus a slice of rows. jsonToValue reads client JSON back into values and throws
 * CallError on input it cannot convert. The table-driven tests check each case on its own and
 * report the offending text when one fails.
 */
#include "appserver_core/data_packet.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace qlkb::appserver;
using qlkb::db::FieldType;
using qlkb::db::Value;

TEST(DataPacket, ValuesAreWrittenAsValidJsonOfTheirColumnsType)
{
    // Each case pairs a stored value and its column type with the JSON value expected after
    // parsing the output.
    const struct
    {
        Value value;
        FieldType type;
        QJsonValue expected;
    } cases[] = {
        {Value::null(), FieldType::Integer, QJsonValue::Null},
        {Value::integer(-9007199254740991), FieldType::LargeInt, QJsonValue(qint64(-9007199254740991))},
        {Value::integer(-1), FieldType::Boolean, true},
        {Value::integer(0), FieldType::Boolean, false},
        {Value::real(0.1), FieldType::Float, 0.1},
        {Value::real(std::numeric_limits<double>::infinity()), FieldType::Float, QJsonValue::Null},
        {Value::decimal("12.50"), FieldType::BCD, "12.50"},
        {Value::dateTime({2026, 12, 13, 8, 5, 0}), FieldType::DateTime, "2026-12-13 08:05:00"},
        {Value::text("引号\"反斜杠\\换行\n制表\t\x01"), FieldType::WideString,
         "引号\"反斜杠\\换行\n制表\t\x01"},
        {Value::text("bad \xff\xfe utf-8"), FieldType::Memo, QString::fromUtf8("bad \xff\xfe utf-8")},
        {Value::bytes({0, 1, 2, 255}), FieldType::Blob, "AAEC/w=="},
        {Value::text("abc"), FieldType::Graphic, "YWJj"},
        {Value::text("12x"), FieldType::Integer, "12x"}, // a text in an integer column stays text
    };
    // Among the cases: a Boolean column maps -1 to true and 0 to false, and infinity becomes null.
    // A BCD value stays a string, keeping "12.50" with its trailing zero. Blob and Graphic columns
    // come out as base64 text, and invalid UTF-8 must match what QString::fromUtf8 makes of the
    // same bytes.
    for (const auto &c : cases) {
        std::string out;
        appendValueJson(out, c.value, c.type);
        // Wrapping the output in brackets lets a bare number, string or null parse as a document.
        const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString("[" + out + "]"));
        ASSERT_TRUE(doc.isArray()) << out;
        EXPECT_EQ(doc.array().at(0), c.expected) << out;
    }
}

TEST(DataPacket, PacketCarriesColumnsRowsAndDeferredSizes)
{
    BufferedRows rows;
    // The third column is deferred: its cells carry a size, not the bytes.
    rows.columns = {{"id", FieldType::AutoInc, 0, false},
                    {"名称", FieldType::WideString, 50, false},
                    {"图片", FieldType::Graphic, 0, true}};
    rows.rows = {{Value::integer(1), Value::text("a"), Value::bytes({1, 2, 3})},
                 {Value::integer(2), Value::null(), Value::null()},
                 {Value::integer(3), Value::text("c"), Value::bytes({})}};
    // Starting at row 1 with room for 5 rows, only rows 1 and 2 exist, so two rows come out.
    const QJsonObject packet =
        QJsonDocument::fromJson(QByteArray::fromStdString(packetJson(rows, 1, 5, false))).object();
    const QJsonArray columns = packet.value("columns").toArray();
    ASSERT_EQ(columns.size(), 3);
    EXPECT_EQ(columns.at(1).toObject().value("name").toString(), QStringLiteral("名称"));
    EXPECT_EQ(columns.at(1).toObject().value("size").toInt(), 50);
    EXPECT_TRUE(columns.at(2).toObject().value("deferred").toBool());
    // A column that is not deferred has no "deferred" key at all, rather than false.
    EXPECT_FALSE(columns.at(0).toObject().contains("deferred"));
    const QJsonArray list = packet.value("rows").toArray();
    ASSERT_EQ(list.size(), 2); // from row 1 to the end
    EXPECT_EQ(list.at(0).toArray(), (QJsonArray{2, QJsonValue::Null, QJsonValue::Null}));
    // The empty byte array is sent as size 0, while a null cell stays null.
    EXPECT_EQ(list.at(1).toArray(), (QJsonArray{3, "c", 0}));
    EXPECT_FALSE(packet.value("more").toBool());
    // From row 0 with room for one row: the three-byte blob is sent as 3, and "more" comes out
    // true, following the fourth argument in both calls here.
    const QJsonObject first =
        QJsonDocument::fromJson(QByteArray::fromStdString(packetJson(rows, 0, 1, true))).object();
    EXPECT_EQ(first.value("rows").toArray().at(0).toArray().at(2).toInt(), 3);
    EXPECT_TRUE(first.value("more").toBool());
}

// Reading client values: true becomes -1 for Boolean, an impossible date or a number for a
// DateTime fails, and 3.0 in an Unknown column becomes an integer. Text in an Integer column stays
// text, null stays null whatever the type, and an array fails.
TEST(DataPacket, ClientValuesConvertByType)
{
    const struct
    {
        QJsonValue json;
        FieldType type;
        Value expected;
        bool fails;
    } cases[] = {
        {true, FieldType::Boolean, Value::integer(-1), false},
        {0, FieldType::Boolean, Value::integer(0), false},
        {"2026-12-01", FieldType::DateTime, Value::dateTime({2026, 12, 1, 0, 0, 0}), false},
        {"2026-02-30", FieldType::Date, {}, true},
        {12, FieldType::DateTime, {}, true},
        {"AAEC/w==", FieldType::Blob, Value::bytes({0, 1, 2, 255}), false},
        {"not base64!", FieldType::Blob, {}, true},
        {3.0, FieldType::Unknown, Value::integer(3), false},
        {3.5, FieldType::Float, Value::real(3.5), false},
        {"x", FieldType::Integer, Value::text("x"), false},
        {QJsonValue::Null, FieldType::DateTime, Value::null(), false},
        {QJsonArray{1}, FieldType::Unknown, {}, true},
    };
    for (const auto &c : cases) {
        // Failing cases must throw CallError specifically; any other exception or none fails the
        // test.
        if (c.fails) {
            EXPECT_THROW(jsonToValue(c.json, c.type, "p"), CallError) << jsonText(c.json);
        } else {
            EXPECT_EQ(jsonToValue(c.json, c.type, "p"), c.expected) << jsonText(c.json);
        }
    }
}
