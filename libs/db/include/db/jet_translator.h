#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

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
//   a page statement of a paging client
//     select top R * from S where (id not in (select top K id from S order by L,id)) order by L,id
//                                                       -> select * from S order by L,id LIMIT R OFFSET K
//     (only this exact shape, with the same S and ORDER BY list on both sides; id must be unique in S)
//   a page that a registered deferred-join rule picks (see addDeferredJoinRule), first page too
//     select top R * from S order by L                -> select * from S WHERE id IN (SELECT id FROM S
//     select top R * from S where (id not in ...)        ORDER BY L LIMIT R[ OFFSET K]) order by L
// Jet functions (date(), now(), time(), IIf, Nz, Len, Left, Right, Mid, Trim, UCase, LCase, Year, Month,
// Day, DateAdd, DateDiff, ...) keep their names: every connection opened by Database registers them.
// Text the translator does not understand passes through unchanged, so SQLite reports its own error.
// The result depends on the text and the registered rules alone; thread-safe. Throws DbError(InputTooLarge)
// for texts longer than maxSize bytes.
inline constexpr std::size_t kMaxSqlSize = 1024 * 1024;
std::string translateJetUncached(std::string_view jetSql, std::size_t maxSize = kMaxSqlSize);

// As translateJetUncached, with a bounded process-wide cache of recent texts (a board sends the same
// few statements every few seconds). Thread-safe.
std::string translateJet(std::string_view jetSql, std::size_t maxSize = kMaxSqlSize);

// A page statement as the translator recognised it, names without their brackets.
struct PageQuery
{
    std::string_view source;                   // S
    std::vector<std::string_view> sortColumns; // the names of L in order, id last
};

// Whether a page is to be read through a deferred join: the sub-query sorts the ids alone and the outer
// select reads every column for the R ids of the page only. Worth it where sorting computes a costly
// column of S for every row. Needs L to order every row of S apart (it ends in the unique id).
using DeferredJoinRule = std::function<bool(const PageQuery &page)>;

// Adds a rule; a page statement becomes a deferred join when any rule picks it. Empties the translation
// cache, so register the rules of a database before its statements are translated. Thread-safe.
void addDeferredJoinRule(DeferredJoinRule rule);

} // namespace qlkb::db
