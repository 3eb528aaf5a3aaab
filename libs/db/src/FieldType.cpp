/*
 * Turns the declared type text of a column into a field type code and size. The text is
 * upper-cased and its first word is taken as the type name. The digits after its first '(' become
 * the size. TEXT is checked first, then the sized names, which keep that size, then the plain
 * names, which drop it. Any other name gives Unknown.
 */
#include "db/FieldType.h"

#include <algorithm>
#include <cctype>
#include <string>

namespace qlkb::db {

namespace {

std::string upper(std::string_view s)
{
    // The cast to unsigned char keeps bytes above 127, such as UTF-8 ones, from giving
    // std::toupper a negative argument.
    std::string out(s);
    for (char &c : out)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

// "(n" after the type name, if any.
int sizeIn(std::string_view s) noexcept
{
    const auto open = s.find('(');
    if (open == std::string_view::npos)
        return 0;
    // Only the leading digits count: "VARCHAR(50)" gives 50, while "VARCHAR(" and "VARCHAR(x)"
    // give 0.
    int n = 0;
    for (std::size_t i = open + 1; i < s.size() && std::isdigit(static_cast<unsigned char>(s[i])); ++i) {
        n = n * 10 + (s[i] - '0');
        // Once n passes one billion the next digit could overflow int, so a size that large is
        // treated as none.
        if (n > 1'000'000'000)
            return 0;
    }
    return n;
}

} // namespace

DeclaredType parseDeclaredType(std::string_view declared) noexcept
{
    try {
        const std::string u = upper(declared);
        // The type name is the first word, up to a blank or '('.
        const auto end = u.find_first_of(" (\t");
        const std::string name = u.substr(0, end);
        const int size = sizeIn(u);
        struct Entry
        {
            const char *name;
            FieldType type;
        };
        static constexpr Entry sized[] = {
            {"VARCHAR", FieldType::WideString},   {"NVARCHAR", FieldType::WideString},
            {"CHAR", FieldType::WideString},      {"NCHAR", FieldType::WideString},
            {"CHARACTER", FieldType::WideString}, {"BINARY", FieldType::Bytes},
            {"VARBINARY", FieldType::VarBytes},
        };
        static constexpr Entry plain[] = {
            {"MEMO", FieldType::Memo},
            {"LONGTEXT", FieldType::Memo},
            {"CLOB", FieldType::Memo},
            {"INTEGER", FieldType::Integer},
            {"INT", FieldType::Integer},
            {"LONG", FieldType::Integer},
            {"SMALLINT", FieldType::Smallint},
            {"SHORT", FieldType::Smallint},
            {"BYTE", FieldType::Word},
            {"TINYINT", FieldType::Word},
            {"BIGINT", FieldType::Largeint},
            {"COUNTER", FieldType::AutoInc},
            {"AUTOINCREMENT", FieldType::AutoInc},
            {"BOOLEAN", FieldType::Boolean},
            {"BOOL", FieldType::Boolean},
            {"YESNO", FieldType::Boolean},
            {"BIT", FieldType::Boolean},
            {"LOGICAL", FieldType::Boolean},
            {"REAL", FieldType::Float},
            {"FLOAT", FieldType::Float},
            {"DOUBLE", FieldType::Float},
            {"CURRENCY", FieldType::Currency},
            {"MONEY", FieldType::Currency},
            {"DECIMAL", FieldType::BCD},
            {"NUMERIC", FieldType::BCD},
            {"DATETIME", FieldType::DateTime},
            {"TIMESTAMP", FieldType::DateTime},
            {"DATE", FieldType::Date},
            {"TIME", FieldType::Time},
            {"BLOB", FieldType::Blob},
            {"LONGBINARY", FieldType::Blob},
            {"OLEOBJECT", FieldType::Blob},
            {"IMAGE", FieldType::Graphic},
            {"GRAPHIC", FieldType::Graphic},
        };
        // "TEXT(80)" gives WideString with size 80, while "TEXT" or "TEXT(0)" gives Memo.
        if (name == "TEXT")
            return size > 0 ? DeclaredType{FieldType::WideString, size} : DeclaredType{FieldType::Memo, 0};
        for (const auto &e : sized)
            if (name == e.name)
                return {e.type, size};
        // A size is dropped here, so "DECIMAL(10,2)" gives BCD with size 0.
        for (const auto &e : plain)
            if (name == e.name)
                return {e.type, 0};
        return {};
    } catch (...) {
        return {};
    }
}

} // namespace qlkb::db
