/*
 * Parses and writes semicolon-separated key=value connection strings. parse splits the text into
 * entries and unquotes values in single or double quotes, where a doubled quote stands for one. It
 * stores each entry through set, which matches keys without regard to case, so a later duplicate
 * replaces the earlier value. value looks keys up the same way, and toString writes the entries
 * back in order, quoting any value that parse would otherwise misread.
 */
#include "db/connection_string.h"
#include "text_support.h"

#include "db/db_error.h"

#include <algorithm>
#include <cctype>

namespace qlkb::db {

using detail::equalsNoCase;

namespace {

bool isBlank(char c) noexcept
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

std::string_view trim(std::string_view s) noexcept
{
    while (!s.empty() && isBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && isBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

[[noreturn]] void fail(const std::string &why)
{
    throw DbError(ErrorKind::BadConnectionString, "invalid connection string: " + why);
}

} // namespace

ConnectionString ConnectionString::parse(std::string_view text, std::size_t maxSize)
{
    if (text.size() > maxSize)
        throw DbError(ErrorKind::InputTooLarge,
                      "connection string longer than " + std::to_string(maxSize) + " bytes");
    ConnectionString result;
    std::size_t pos = 0;
    while (pos < text.size()) {
        // Key: up to '='.
        const auto eq = text.find('=', pos);
        const auto semi = text.find(';', pos);
        // This segment has no '=' before its ';' or the end. A blank segment, as between the two
        // ';' of a=1;;b=2 or in trailing blanks, is skipped; any other text is refused.
        if (eq == std::string_view::npos || (semi != std::string_view::npos && semi < eq)) {
            const auto segment =
                trim(text.substr(pos, semi == std::string_view::npos ? text.npos : semi - pos));
            if (!segment.empty())
                fail("\"" + std::string(segment) + "\" has no '='");
            if (semi == std::string_view::npos)
                break;
            pos = semi + 1;
            continue;
        }
        const auto key = trim(text.substr(pos, eq - pos));
        if (key.empty())
            fail("a value without a key");
        pos = eq + 1;
        while (pos < text.size() && isBlank(text[pos]))
            ++pos;
        std::string value;
        if (pos < text.size() && (text[pos] == '\'' || text[pos] == '"')) {
            const char quote = text[pos++];
            bool closed = false;
            while (pos < text.size()) {
                if (text[pos] == quote) {
                    // A doubled quote inside the value stands for one quote, so 'it''s' reads as
                    // it's.
                    if (pos + 1 < text.size() && text[pos + 1] == quote) {
                        value += quote;
                        pos += 2;
                        continue;
                    }
                    ++pos;
                    closed = true;
                    break;
                }
                value += text[pos++];
            }
            if (!closed)
                fail("unterminated quote in the value of \"" + std::string(key) + "\"");
            while (pos < text.size() && isBlank(text[pos]))
                ++pos;
            // After the closing quote only blanks may come before the ';', so 'a'x is refused
            // rather than silently cut short.
            if (pos < text.size() && text[pos] != ';')
                fail("text after the quoted value of \"" + std::string(key) + "\"");
        } else {
            const auto end = text.find(';', pos);
            // An unquoted value runs to the next ';' and loses its surrounding blanks, so it
            // cannot itself hold a ';'.
            value =
                std::string(trim(text.substr(pos, end == std::string_view::npos ? text.npos : end - pos)));
            pos = end == std::string_view::npos ? text.size() : end;
        }
        if (pos < text.size())
            ++pos; // the ';'
        result.set(key, std::move(value));
    }
    return result;
}

std::optional<std::string> ConnectionString::value(std::string_view key) const
{
    for (const auto &[k, v] : m_entries)
        if (equalsNoCase(k, key))
            return v;
    return std::nullopt;
}

void ConnectionString::set(std::string_view key, std::string value)
{
    // A repeated key keeps the first key's spelling and position and only takes the new value.
    for (auto &[k, v] : m_entries)
        if (equalsNoCase(k, key)) {
            v = std::move(value);
            return;
        }
    m_entries.emplace_back(std::string(key), std::move(value));
}

std::string ConnectionString::toString() const
{
    std::string out;
    for (const auto &[k, v] : m_entries) {
        if (!out.empty())
            out += ';';
        out += k;
        out += '=';
        // Values holding a separator or a quote, or with edge blanks that trim would drop, are
        // quoted. Inner single quotes are doubled so that parse reads them back, so it's becomes
        // 'it''s'.
        const bool needsQuotes = v.find_first_of(";'\"") != std::string::npos ||
                                 (!v.empty() && (isBlank(v.front()) || isBlank(v.back())));
        if (!needsQuotes) {
            out += v;
            continue;
        }
        out += '\'';
        for (char c : v) {
            if (c == '\'')
                out += '\'';
            out += c;
        }
        out += '\'';
    }
    return out;
}

std::vector<std::string> availableProviders()
{
    return {"SQLite"};
}

} // namespace qlkb::db
