#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qlkb::db {

// An ADO-style connection string: "Provider=SQLite;Data Source='QLBillboard.db';Busy Timeout=5000".
// Keys are case-insensitive and may come in any order; a value may be enclosed in single or double
// quotes (a doubled quote inside stands for one) and then holds ';' and '=' freely. Blanks around keys
// and unquoted values are dropped. When a key repeats, the last value counts.
class ConnectionString
{
public:
    static constexpr std::size_t kDefaultMaxSize = 4096;

    // Throws DbError(BadConnectionString) on a segment without '=', an empty key or an unterminated
    // quote, and DbError(InputTooLarge) when the text is longer than maxSize bytes.
    static ConnectionString parse(std::string_view text, std::size_t maxSize = kDefaultMaxSize);

    // The value of key (case-insensitive), if present.
    std::optional<std::string> value(std::string_view key) const;
    std::string provider() const { return value("Provider").value_or(std::string()); }
    std::string dataSource() const { return value("Data Source").value_or(std::string()); }

    void set(std::string_view key, std::string value);
    // Keys in first-seen order with their (last) values.
    const std::vector<std::pair<std::string, std::string>> &entries() const { return m_entries; }
    // A string that parse() reads back to the same entries; values are quoted where needed.
    std::string toString() const;

private:
    std::vector<std::pair<std::string, std::string>> m_entries;
};

// Provider names this build can open, in the form the refusal message lists them.
std::vector<std::string> availableProviders();

} // namespace qlkb::db
