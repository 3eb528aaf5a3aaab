#pragma once

#include "db/database.h"

#include <optional>
#include <string>

namespace qlkb::db::detail {

// The verdict of a guarded policy on one action the engine asks about (the arguments of an SQLite
// authorizer call). runningSql is the statement being stepped when the engine asks while running one
// (VACUUM does), else null. nullopt: allowed; otherwise the refusal text ("refused: ATTACH").
std::optional<std::string> refusalOf(SqlPolicy policy, int action, const char *arg1, const char *arg2,
                                     const char *runningSql);

// Whether the first word of an SQL text, after blanks and comments, is the keyword (any case).
bool startsWithKeyword(const char *sql, std::string_view keyword) noexcept;

} // namespace qlkb::db::detail
