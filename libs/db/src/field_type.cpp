/*
 * Maps a declared column type text such as 'VARCHAR(50)' or 'memo' to a FieldType and a size.
 * parseDeclaredType takes the first word and matches it case-insensitively, as a whole word,
 * against TEXT and then two tables. Sized names also read the number after the first '(', plain
 * names get size 0, and anything else yields a default DeclaredType.
 */
#include "db/field_type.h"

#include <cctype>

namespace qlkb::db {

namespace {

// Equal only when the lengths match too: 'int' matches 'INT' but not 'INTEGER'. The loop stops at
// the name's terminator, so it never reads past it.
bool equalsUpper(std::string_view word, const char *upperName) noexcept
{
    std::size_t i = 0;
    for (; i < word.size(); ++i) {
        if (upperName[i] == '\0' ||
            std::toupper(static_cast<unsigned char>(word[i])) != static_cast<unsigned char>(upperName[i]))
            return false;
    }
    return upperName[i] == '\0';
}

// "(n" after the type name, if any.
int sizeIn(std::string_view s) noexcept
{
    // Reads the digits right after the first '(': 'VARCHAR(50)' gives 50, while 'VARCHAR( 50)' or
    // a text with no '(' gives 0.
    const auto open = s.find('(');
    if (open == std::string_view::npos)
        return 0;
    long long n = 0;
    for (std::size_t i = open + 1; i < s.size() && std::isdigit(static_cast<unsigned char>(s[i])); ++i) {
        n = n * 10 + (s[i] - '0');
        // Stopping here keeps n within int range for the cast below.
        if (n > 1'000'000'000)
            return 0; // no sensible size
    }
    return static_cast<int>(n);
}

struct Entry
{
    const char *name;
    FieldType type;
};

constexpr Entry kSized[] = {
    {"VARCHAR", FieldType::WideString}, {"NVARCHAR", FieldType::WideString},  {"CHAR", FieldType::WideString},
    {"NCHAR", FieldType::WideString},   {"CHARACTER", FieldType::WideString}, {"BINARY", FieldType::Bytes},
    {"VARBINARY", FieldType::VarBytes},
};

// Whole-word matching makes the order of this table irrelevant: 'INT' cannot catch 'INTEGER'.
constexpr Entry kPlain[] = {
    {"INTEGER", FieldType::Integer},    {"DATETIME", FieldType::DateTime},
    {"MEMO", FieldType::Memo},          {"LONGTEXT", FieldType::Memo},
    {"CLOB", FieldType::Memo},          {"INT", FieldType::Integer},
    {"LONG", FieldType::Integer},       {"SMALLINT", FieldType::Smallint},
    {"SHORT", FieldType::Smallint},     {"BYTE", FieldType::Word},
    {"TINYINT", FieldType::Word},       {"BIGINT", FieldType::LargeInt},
    {"COUNTER", FieldType::AutoInc},    {"AUTOINCREMENT", FieldType::AutoInc},
    {"YESNO", FieldType::Boolean},      {"BOOLEAN", FieldType::Boolean},
    {"BOOL", FieldType::Boolean},       {"BIT", FieldType::Boolean},
    {"LOGICAL", FieldType::Boolean},    {"REAL", FieldType::Float},
    {"FLOAT", FieldType::Float},        {"DOUBLE", FieldType::Float},
    {"CURRENCY", FieldType::Currency},  {"MONEY", FieldType::Currency},
    {"DECIMAL", FieldType::BCD},        {"NUMERIC", FieldType::BCD},
    {"TIMESTAMP", FieldType::DateTime}, {"DATE", FieldType::Date},
    {"TIME", FieldType::Time},          {"BLOB", FieldType::Blob},
    {"LONGBINARY", FieldType::Blob},    {"OLEOBJECT", FieldType::Blob},
    {"IMAGE", FieldType::Graphic},      {"GRAPHIC", FieldType::Graphic},
};

} // namespace

DeclaredType parseDeclaredType(std::string_view declared) noexcept
{
    // The type name is the first word, up to a blank or '('.
    const auto end = declared.find_first_of(" (\t");
    // Without a blank or '(' the whole text is the name.
    const std::string_view name = declared.substr(0, end);
    // 'TEXT(255)' becomes a WideString of 255, while plain 'TEXT' or 'TEXT(0)' becomes Memo.
    if (equalsUpper(name, "TEXT")) {
        const int size = sizeIn(declared);
        return size > 0 ? DeclaredType{FieldType::WideString, size} : DeclaredType{FieldType::Memo, 0};
    }
    for (const auto &e : kSized)
        if (equalsUpper(name, e.name))
            return {e.type, sizeIn(declared)};
    for (const auto &e : kPlain)
        if (equalsUpper(name, e.name))
            return {e.type, 0};
    return {};
}

} // namespace qlkb::db
