#pragma once

#include "db/database.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace qlkb::boarddb {

// The text of database/core/schema.sql, built into the program.
std::string_view schemaSql() noexcept;

struct CreateOptions
{
    int sampleOrders = 0;   // deterministic sample orders to add (0: none)
    bool overwrite = false; // replace an existing file
};

// Writes a new board database at path: schema, views, shipped rows and the sample orders. The file is
// built beside the target under a temporary name and renamed into place when complete, so a failure
// never leaves a half-made database. Throws db::DbError; an existing file without overwrite is refused
// (ErrorKind::Usage, message naming the file).
void createBoardDatabase(const std::string &path, const CreateOptions &options = {});

// Adds count deterministic, realistic orders to an open board database in one transaction: customers,
// models and lines from fixed lists, order dates in the 60 days before today, delivery 5 to 40 days
// later (some due today, some overdue), process steps done in order, some orders finished, every 40th
// with a small JPEG picture. The same count on the same day gives the same rows.
void insertSampleOrders(db::Database &database, int count);

} // namespace qlkb::boarddb
