#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace qlkb::db {

// Translates a statement in the Access (Jet) dialect, as the board clients and the mobile application
// send it, into SQLite SQL:
//   SELECT [DISTINCT] TOP n ... (at any nesting level)   -> SELECT [DISTINCT] ... LIMIT n
//   #2026-12-01#, #12/01/2026 10:30:00 PM#              -> '2026-12-01 00:00:00', '2026-12-01 22:30:00'
//   True / False                                        -> -1 / 0
//   a & b                                               -> a || b
//   [name with blanks]                                  -> "name with blanks"
//   "text"                                              -> 'text'
//   @@IDENTITY                                          -> last_insert_rowid()
//   a Mod b                                             -> a % b
//   the board's page statement
//     select top R * from S where (id not in (select top K id from S order by L,id)) order by L,id
//                                                       -> select * from S order by L,id LIMIT R OFFSET K
//     (only this exact shape, with the same S and ORDER BY list on both sides; id must be unique in S)
//   a page of abc sorted by 剩余天数 (L = 剩余天数,id, each with an optional ASC or DESC), first page too
//     select top R * from abc order by L              -> select * from abc WHERE id IN (SELECT id FROM abc
//     select top R * from abc where (id not in ...)      ORDER BY L LIMIT R[ OFFSET K]) order by L
// Jet functions (date(), now(), time(), IIf, Nz, Len, Left, Right, Mid, Trim, UCase, LCase, Year, Month,
// Day, DateAdd, DateDiff, ...) keep their names: every connection opened by Database registers them.
// Text the translator does not understand passes through unchanged, so SQLite reports its own error.
// Pure and thread-safe. Throws DbError(InputTooLarge) for texts longer than maxSize bytes.
inline constexpr std::size_t MaxSqlSize = 1024 * 1024;
std::string translateJetUncached(std::string_view jetSql, std::size_t maxSize = MaxSqlSize);

// As translateJetUncached, with a bounded process-wide cache of recent texts (a board sends the same
// few statements every few seconds). Thread-safe.
std::string translateJet(std::string_view jetSql, std::size_t maxSize = MaxSqlSize);

} // namespace qlkb::db
