#pragma once

namespace qlkb::boarddb {

// Tables the board database keeps for itself, like a database's system tables (schema.sql makes them):
// the data server's stored procedures and their parameters, and the declared types of the views'
// computed columns. They are not in the table lists the data server answers.
inline constexpr char kStoredProcedures[] = "stored_procedures";
inline constexpr char kStoredProcedureParams[] = "stored_procedure_params";
inline constexpr char kViewColumnTypes[] = "view_column_types";
inline constexpr const char *kCatalogTables[] = {kStoredProcedures, kStoredProcedureParams, kViewColumnTypes};

} // namespace qlkb::boarddb
