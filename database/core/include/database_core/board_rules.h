#pragma once

namespace qlkb::boarddb {

// Registers what the database layer needs to know of the board database with it, for the whole process:
// - the pages of abc sorted by 剩余天数 (剩余天数,id in either direction) are read through a deferred
//   join, as SQLite would otherwise compute that column, and every other column of abc, for every order
//   it sorts;
// - the declared types of the computed view columns come from the table view_column_types.
// Call it before the first board statement is translated or the first connection is opened. Calling it
// again does nothing. Thread-safe.
void registerBoardRules();

} // namespace qlkb::boarddb
