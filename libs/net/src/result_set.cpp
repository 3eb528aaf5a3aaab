/*
 * Looks up answer values by column name, ignoring letter case, and returns null instead of failing
 * for a missing column or row.
 */
#include "net/result_set.h"

namespace qlkb::net {

int ResultSet::columnIndex(const QString &name) const
{
    // With duplicate names the first column wins.
    for (int i = 0; i < columns.size(); ++i)
        if (columns[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

wire::Value ResultSet::value(int row, const QString &column) const
{
    const int col = columnIndex(column);
    // A row shorter than the column list also gives null.
    if (col < 0 || row < 0 || row >= rows.size() || col >= rows[row].size())
        return {};
    return rows[row][col];
}

} // namespace qlkb::net
