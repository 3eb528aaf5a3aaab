#include "database_core/board_rules.h"

#include "database_core/catalog_tables.h"

#include "db/database.h"
#include "db/jet_translator.h"

#include <algorithm>
#include <cctype>
#include <mutex>
#include <string>
#include <string_view>

namespace qlkb::boarddb {

namespace {

bool equalsNoCase(std::string_view a, std::string_view b) noexcept
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
    });
}

// 剩余天数 is computed from today's date; a page sorted by it alone (with id to break ties) sorts the ids
// first and computes the view's columns for the rows of the page only.
bool sortsOrdersByRemainingDays(const db::PageQuery &page)
{
    return equalsNoCase(page.source, "abc") && page.sortColumns.size() == 2 &&
           page.sortColumns.front() == "剩余天数";
}

} // namespace

void registerBoardRules()
{
    static std::once_flag once;
    std::call_once(once, [] {
        db::addDeferredJoinRule(sortsOrdersByRemainingDays);
        db::setComputedColumnTypesQuery(std::string("SELECT column_name, declared_type FROM ") +
                                        kViewColumnTypes);
    });
}

} // namespace qlkb::boarddb
