#pragma once

#include <sqlite3.h>

namespace qlkb::db::detail {

// Registers the Jet functions (now(), date(), time(), Nz, Len, Left, Right, Mid, UCase, LCase, Year, Month,
// Day, DateAdd, DateDiff, ...) on one connection. Returns an SQLite result code.
int registerJetFunctions(sqlite3 *db) noexcept;

// Sets process-wide engine options (memory statistics off) before the first connection is opened.
void initialiseEngineOnce() noexcept;

} // namespace qlkb::db::detail
