/*
 * Checks that parseDeclaredType maps SQL column declarations to a FieldType, plus a size for sized
 * string and byte types, whatever the letter case. It also checks that a blank before the
 * parenthesis and trailing clauses such as COLLATE or DEFAULT leave the result unchanged.
 */
#include "db/field_type.h"

#include <gtest/gtest.h>

using namespace qlkb::db;

TEST(FieldType, FollowsTheDeclaredTypeInAnyLetterCase)
{
    struct Case
    {
        const char *declared;
        FieldType type;
        int size;
    };
    // TEXT with a length is WideString but bare TEXT is Memo. A word that only begins with a type
    // name, as INTEGRAL does, stays Unknown, and a length too large for an int keeps the type but
    // gives size 0.
    const Case cases[] = {
        {"VARCHAR(50)", FieldType::WideString, 50},
        {"varchar (60)", FieldType::WideString, 60},
        {"NVARCHAR(255) COLLATE NOCASE", FieldType::WideString, 255},
        {"TEXT(20)", FieldType::WideString, 20},
        {"TEXT", FieldType::Memo, 0},
        {"memo", FieldType::Memo, 0},
        {"INTEGER", FieldType::Integer, 0},
        {"int", FieldType::Integer, 0},
        {"SMALLINT", FieldType::Smallint, 0},
        {"BYTE", FieldType::Word, 0},
        {"BIGINT", FieldType::LargeInt, 0},
        {"COUNTER", FieldType::AutoInc, 0},
        {"YESNO DEFAULT 0", FieldType::Boolean, 0},
        {"Boolean", FieldType::Boolean, 0},
        {"DOUBLE", FieldType::Float, 0},
        {"CURRENCY", FieldType::Currency, 0},
        {"DECIMAL(18,4)", FieldType::BCD, 0},
        {"DATETIME", FieldType::DateTime, 0},
        {"DATE", FieldType::Date, 0},
        {"TIME", FieldType::Time, 0},
        {"BLOB", FieldType::Blob, 0},
        {"IMAGE", FieldType::Graphic, 0},
        {"VARBINARY(16)", FieldType::VarBytes, 16},
        {"", FieldType::Unknown, 0},
        {"INTEGRAL", FieldType::Unknown, 0},
        {"DATETIMES", FieldType::Unknown, 0},
        {"VARCHAR(99999999999)", FieldType::WideString, 0},
    };
    for (const auto &c : cases) {
        const DeclaredType d = parseDeclaredType(c.declared);
        EXPECT_EQ(d.type, c.type) << c.declared;
        EXPECT_EQ(d.size, c.size) << c.declared;
    }
}
