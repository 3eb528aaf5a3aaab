#pragma once
#include "db/database.h"
#include "wire/value.h"

#include <QString>
#include <QStringView>

namespace qlkb::server {

// The providers the server publishes: named datasets of the server's database module that a client opens
// by name (Provider), asks the parameters of (ProviderParams), or reaches inside a transaction. They read
// the sample tables customers, Orders and autoincTest, which the board database does not have: there
// every provider request fails with the database's message, as it would on any database without them.
struct ProviderDefinition
{
    const char *name;
    const char *sql; // Access dialect, parameters as :name
};

// The provider named `name` (letter case ignored, as component names are), or null.
const ProviderDefinition *findProvider(QStringView name);

// A parameter list's values onto the statement's parameters by position: the i-th item to the i-th
// parameter, names not looked at, values as sent (no conversion by field type). Parameters past the
// list's end stay unbound (NULL). Throws db::DbError(Usage) when the list has more items than the
// statement has parameters.
void setParamsByPosition(db::Statement &statement, const wire::ParamList &params);

// The description of the statement's parameters, in order: name (without its ':' prefix), direction
// input, field type unknown (a statement's parameters have no declared type), value null.
wire::ParamList describeParams(const db::Statement &statement);

// The statement the parameter request runs on the session, and the name of its one answer item (an
// integer of direction output: the number of rows the statement gives).
inline constexpr char kParamRequestSql[] = "select * from customers";
inline constexpr char kParamRequestCountName[] = "Count";

} // namespace qlkb::server
