#pragma once

#include <algorithm>
#include <cctype>
#include <string>
#include <string_view>

namespace qlkb::db::detail {

// ASCII letters compared without case; other bytes (UTF-8 included) must be equal.
inline bool equalsNoCase(std::string_view a, std::string_view b) noexcept
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// A name as an SQLite identifier in double quotes, inner double quotes doubled.
inline std::string quoteIdentifier(std::string_view name)
{
    std::string out = "\"";
    for (char c : name) {
        if (c == '"')
            out += '"';
        out += c;
    }
    out += '"';
    return out;
}

} // namespace qlkb::db::detail
