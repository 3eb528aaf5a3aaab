/*
 * Checks how order-form cells move between typed text, QVariant and wire values, and how write
 * statements for the orderform table are built. parseCellText turns typed text into a typed value
 * or into an error naming the field. cellValue and wireValue convert between wire values and
 * QVariant according to the field type. cellText gives display text, and updateStatement,
 * insertStatement and deleteStatement build parameterised SQL.
 */
#include "board_core/order_values.h"

#include <QDateTime>

#include <gtest/gtest.h>

using namespace qlkb;
using namespace qlkb::board;
using ft = wire::FieldType;

namespace {

// Shorthand that turns UTF-8 literals, such as the Chinese field names, into QString.
QString u(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

TEST(OrderValues, TypedTextIsCheckedByItsField)
{
    const OrderField integer{u("订单数量"), ft::Integer, 0};
    const OrderField decimal{u("小数字段"), ft::BCD, 0};
    const OrderField date{u("交货日期"), ft::DateTime, 0};
    // The third value 5 bounds the text: "KB-50" (5 characters) passes and "KB-500" (6) fails.
    const OrderField text{u("型号"), ft::WideString, 5};
    const OrderField yesNo{u("工序1"), ft::Boolean, 0};
    // Successful integers are expected as qint64, yet "3000000000" is rejected because it does not
    // fit in 32 bits. Empty text gives a null QVariant rather than an error.
    const struct
    {
        const char *what;
        OrderField field;
        const char *typed;
        bool ok;
        QVariant value;
    } cases[] = {
        {"integer", integer, " 42 ", true, qint64(42)},
        {"negative integer", integer, "-7", true, qint64(-7)},
        {"empty is null", integer, "", true, QVariant()},
        {"letters in an integer", integer, "12a", false, {}},
        {"beyond 32 bits", integer, "3000000000", false, {}},
        {"decimal", decimal, "3.25", true, 3.25},
        {"decimal with letters", decimal, "3,25", false, {}},
        {"date alone", date, "2026-12-12", true, QDateTime(QDate(2026, 12, 12), QTime(0, 0))},
        {"date with slashes and time", date, "2026/1/5 8:30", true,
         QDateTime(QDate(2026, 1, 5), QTime(8, 30))},
        {"date with seconds", date, "2026-01-05 08:30:15", true,
         QDateTime(QDate(2026, 1, 5), QTime(8, 30, 15))},
        {"no such day", date, "2026-02-30", false, {}},
        {"no date", date, "soon", false, {}},
        {"text within its size", text, "KB-50", true, u("KB-50")},
        {"text keeps quotes and blanks", text, " a'b ", true, u(" a'b ")},
        {"text beyond its size", text, "KB-500", false, {}},
        {"yes", yesNo, "是", true, true},
        {"no", yesNo, "0", true, false},
        {"neither", yesNo, "maybe", false, {}},
    };
    for (const auto &c : cases) {
        const ParsedCell parsed = parseCellText(u(c.typed), c.field);
        EXPECT_EQ(parsed.ok, c.ok) << c.what;
        // A failed case checks only that the error text contains the field's name, so the user can
        // tell which column was wrong.
        if (c.ok)
            EXPECT_EQ(parsed.value, c.value) << c.what;
        else
            EXPECT_TRUE(parsed.error.contains(c.field.name)) << c.what;
    }
}

TEST(OrderValues, CellsTravelTypedBothWays)
{
    const OrderField yesNo{u("工序9"), ft::Boolean, 0};
    const OrderField date{u("交货日期"), ft::DateTime, 0};
    const OrderField decimal{u("小数字段"), ft::BCD, 0};
    const OrderField picture{u("图片字段"), ft::Blob, 0};
    // A Boolean field travels on the wire as an integer: -1 for true and 0 for false.
    EXPECT_EQ(cellValue(wire::Value::integer(-1), yesNo), QVariant(true));
    EXPECT_EQ(wireValue(true, yesNo), wire::Value::integer(-1));
    EXPECT_EQ(wireValue(false, yesNo), wire::Value::integer(0));
    const QDateTime at(QDate(2026, 12, 12), QTime(8, 30));
    // Date values travel as text in "yyyy-MM-dd HH:mm:ss" form in both directions.
    EXPECT_EQ(cellValue(wire::Value::dateTime(u("2026-12-12 08:30:00")), date), QVariant(at));
    EXPECT_EQ(wireValue(at, date), wire::Value::dateTime(u("2026-12-12 08:30:00")));
    // Text the database kept because it is no date stays text.
    EXPECT_EQ(cellValue(wire::Value::text(u("soon")), date), QVariant(u("soon")));
    // Decimal text "1.5000" reads as the double 1.5, and 1.1 writes back as "1.1" with no padding.
    EXPECT_EQ(cellValue(wire::Value::decimal(u("1.5000")), decimal), QVariant(1.5));
    EXPECT_EQ(wireValue(1.1, decimal), wire::Value::decimal(u("1.1")));
    // An invalid QVariant writes as wire null whatever the field type, here a Blob.
    EXPECT_EQ(wireValue(QVariant(), picture), wire::Value::null());
    // A value left out of its row (too large for one frame) is not taken for null in a write: it is
    // never written back, since only changed fields are.
    EXPECT_FALSE(cellValue(wire::Value::leftOut(wire::Value::Kind::Bytes, 20), picture).isValid());

    // A midnight time is dropped from the display text, so only the date shows; a Boolean shows as
    // empty text.
    EXPECT_EQ(cellText(QVariant(QDateTime(QDate(2026, 12, 12), QTime(0, 0)))), u("2026-12-12"));
    EXPECT_EQ(cellText(QVariant(at)), u("2026-12-12 08:30:00"));
    EXPECT_EQ(cellText(QVariant(true)), QString());
}

TEST(OrderValues, WriteStatementsUseParametersAndBracketedNames)
{
    const OrderField number{u("订单编号"), ft::WideString, 50};
    const OrderField quantity{u("订单数量"), ft::Integer, 0};
    // A value that looks like SQL must end up as a bound parameter, not as part of the statement
    // text.
    const std::optional<WriteStatement> update =
        updateStatement(7, {{number, u("x'); drop table orderform;--")}, {quantity, QVariant()}});
    ASSERT_TRUE(update);
    EXPECT_EQ(update->sql, u("update orderform set [订单编号]=:v0,[订单数量]=:v1 where id=:id"));
    ASSERT_EQ(update->params.size(), 3);
    EXPECT_EQ(update->params[0].value, wire::Value::text(u("x'); drop table orderform;--")));
    // A null value still carries its field type in the parameter.
    EXPECT_TRUE(update->params[1].value.isNull());
    EXPECT_EQ(update->params[1].fieldType, ft::Integer);
    EXPECT_EQ(update->params[2], wire::integerParameter(u("id"), 7));
    // With no changed fields, no statement is built.
    EXPECT_FALSE(updateStatement(7, {}));

    // The second argument of insertStatement matters only when there are no values. Here quantity
    // does not appear, while below `number` is inserted as null.
    const std::optional<WriteStatement> insert = insertStatement({{number, u("A1")}}, quantity);
    ASSERT_TRUE(insert);
    EXPECT_EQ(insert->sql, u("insert into orderform ([订单编号]) values (:v0)"));
    const std::optional<WriteStatement> empty = insertStatement({}, number);
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->sql, u("insert into orderform ([订单编号]) values (:v0)"));
    EXPECT_TRUE(empty->params[0].value.isNull());

    // A field name containing ']' yields no statement at all.
    EXPECT_FALSE(insertStatement({{OrderField{u("a]b"), ft::WideString, 0}, u("x")}}, number));
    EXPECT_EQ(deleteStatement(9).sql, u("delete from orderform where id=:id"));
}

} // namespace
