#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>

namespace qlkb::board::screens {

// Sort columns of the order pages, indexed by the setting SortField.
const QStringList &sortFields();

// Sort text of the page statements: the sort column of `sortField` (index 0 when out of 0..11), followed
// by " desc" when not ascending. The column comes from the fixed table, never from the settings text.
QString sortClause(int sortField, bool ascending);

// Rows per page as the board uses them: at least 1, at most kMaxRowsPerPage.
inline constexpr int kMaxRowsPerPage = 1000;
int clampRowsPerPage(int rowsPerPage);

// Number of pages for `orderCount` orders; 0 for no orders (or a negative count from a broken reply).
int countPages(std::int64_t orderCount, int rowsPerPage);

// "select count(*) as cnt from abc"
QString countStatement();

// The statement of page `page` (1-based) with `rowsPerPage` rows sorted by `sortClause` then id.
// Page 1 is a plain TOP query; later pages exclude the ids of the earlier pages with NOT IN.
QString pageStatement(int page, int rowsPerPage, const QString &sortClause);

// Text of the page label: page, "/", page count.
QString pageInfoText(int page, int pageCount);

} // namespace qlkb::board::screens
