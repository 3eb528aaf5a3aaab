/*
 * Checks the db value types through their public calls: DateTime::parse against a table of
 * accepted and rejected texts, Value keeping each kind and its exact content, and Value's loose
 * conversions to integer, real, bool and text.
 */
#include "db/value.h"

#include <gtest/gtest.h>

using namespace qlkb::db;

TEST(DateTime, ParsesTheStoredFormsAndRejectsTheRest)
{
    struct Case
    {
        const char *text;
        bool ok;
        const char *stored;
    };
    // Each accepted text also fixes its stored form. A date alone gets 00:00:00, and a "T"
    // separator or missing seconds are normalised. Fractions of a second, hour 24, 29 February
    // outside a leap year and one-digit months are refused.
    const Case cases[] = {
        {"2026-12-12 08:30:05", true, "2026-12-12 08:30:05"},
        {"2026-12-12", true, "2026-12-12 00:00:00"},
        {"2026-12-12T08:30", true, "2026-12-12 08:30:00"},
        {"2024-02-29 00:00:00", true, "2024-02-29 00:00:00"},
        {"2026-02-29 00:00:00", false, ""},
        {"2026-13-01", false, ""},
        {"2026-12-12 24:00:00", false, ""},
        {"2026-12-12 08:30:05.123", false, ""},
        {"12/12/2026", false, ""},
        {"", false, ""},
        {"2026-1-1", false, ""},
    };
    for (const auto &c : cases) {
        const auto d = DateTime::parse(c.text);
        EXPECT_EQ(d.has_value(), c.ok) << c.text;
        if (d && c.ok) {
            EXPECT_EQ(d->toString(), c.stored) << c.text;
        }
    }
}

TEST(Value, KeepsEveryKindWithoutLoss)
{
    EXPECT_TRUE(Value().isNull());
    EXPECT_EQ(Value::integer(INT64_MIN).asInteger(), INT64_MIN);
    EXPECT_EQ(Value::real(0.1).asReal(), 0.1);
    EXPECT_EQ(Value::real(0.1).toText(), "0.1");
    EXPECT_EQ(Value::decimal("12.50").toText(), "12.50");
    EXPECT_EQ(Value::text("订单'1").asText(), "订单'1");
    EXPECT_EQ(Value::bytes({0, 255, 0}).asBytes(), (ByteVector{0, 255, 0}));
    // True is held as the integer -1, not 1.
    EXPECT_EQ(Value::boolean(true).asInteger(), -1);
    // Equality keeps the kind, so the same number as integer and real, or the same digits as text
    // and decimal, compare unequal.
    EXPECT_NE(Value::integer(1), Value::real(1.0));
    EXPECT_NE(Value::text("1"), Value::decimal("1"));
}

TEST(Value, ConvertsForCallersThatNeedANumberOrText)
{
    // toInteger skips leading spaces and drops a fraction ("3.9" gives 3). Text with no number
    // gives 0. Values beyond the int64 range clamp to INT64_MAX or INT64_MIN.
    EXPECT_EQ(Value::text(" 42").toInteger(), 42);
    EXPECT_EQ(Value::text("3.9").toInteger(), 3);
    EXPECT_EQ(Value::text("abc").toInteger(), 0);
    EXPECT_EQ(Value::real(1e300).toInteger(), INT64_MAX) << "saturates instead of overflowing";
    EXPECT_EQ(Value::text("-1e300").toInteger(), INT64_MIN);
    EXPECT_EQ(Value::decimal("12.50").toReal(), 12.5);
    EXPECT_TRUE(Value::integer(-1).toBool());
    EXPECT_FALSE(Value::integer(0).toBool());
    EXPECT_TRUE(Value::text("True").toBool());
    EXPECT_FALSE(Value().toBool());
    EXPECT_EQ(Value::dateTime({2026, 1, 2, 3, 4, 5}).toText(), "2026-01-02 03:04:05");
}
