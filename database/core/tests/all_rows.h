#pragma once
// Test support: a statement's rows read to the end.
#include "db/database.h"

#include <vector>

namespace qlkb::dbtest {

using Rows = std::vector<std::vector<db::Value>>;

// Steps the statement to its end and reads every column of every row.
inline Rows allRows(db::Statement st)
{
    Rows rows;
    while (st.step()) {
        std::vector<db::Value> row;
        for (int c = 0; c < st.columnCount(); ++c)
            row.push_back(st.value(c));
        rows.push_back(std::move(row));
    }
    return rows;
}

} // namespace qlkb::dbtest
