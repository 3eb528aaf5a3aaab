#pragma once
#include "db/database.h"
#include "wire/value.h"

#include <QHash>

namespace qlkb::server {

// Puts the items of a client's parameter list onto a prepared statement.
//
// Each item goes to the statement parameter of the same name (letter case ignored). Items of direction
// output are skipped. A null item binds NULL. Other values are converted by the item's field type:
// string -> text; smallint/integer/word/autoinc -> 32-bit integer; boolean -> -1/0; float/currency ->
// double; BCD -> decimal rounded to four places; date/datetime -> date-time; time -> date-time when it
// parses, else the text; blob/graphic -> bytes; memo -> text; any other type -> the value as sent.
//
// Throws db::DbError(Usage) with a text for the client when an item names a parameter the statement
// lacks, when there are more items than the statement has parameters, or when a value does not
// convert to its type.
void bindParams(db::Statement &statement, const wire::ParamList &params);

// A statement's parameter positions by name (case-folded, without its ':', '@', '$' or '?'); the first
// position of a name wins. Worth keeping with a statement that is bound often: a statement inserting
// many rows at once has thousands of parameters.
using ParamPositions = QHash<QString, int>;
ParamPositions parameterPositions(const db::Statement &statement);
void bindParams(db::Statement &statement, const wire::ParamList &params, const ParamPositions &positions);

// The value an item binds, after conversion by its field type (see bindParams).
db::Value convertParam(const wire::Param &param);

} // namespace qlkb::server
