#pragma once
#include "db/value.h"
#include "wire/codec.h"
#include "wire/value.h"

#include <vector>

namespace qlkb::server {

// Database values to wire values and back, without loss.
wire::Value toWire(const db::Value &value);
// Appends a database value to a row being encoded; the same bytes as encoding toWire(value).
void writeWire(wire::RowWriter &row, const db::Value &value);
// The same for a value read without a copy (db::Statement::view): its text and bytes go straight from the
// engine's memory into the row, in the same bytes as writeWire(row, view.toValue()).
void writeWire(wire::RowWriter &row, const db::ValueView &value);
// Appends the values of a row to `row` within maxBytes: when they do not all fit, the largest are left
// out (wire::leftOutColumns) and only their kind and byte count go into the row. The row may still be over
// maxBytes when its small values alone are too many. Returns how many values were left out.
int writeWireWithin(wire::RowWriter &row, const std::vector<db::Value> &values, qsizetype maxBytes);
// Throws db::DbError(Usage) for a date-time text that does not parse and for a left-out value.
db::Value toDb(const wire::Value &value);

inline QString qstr(const std::string &s)
{
    return QString::fromStdString(s);
}
inline std::string stdstr(const QString &s)
{
    return s.toStdString();
}

} // namespace qlkb::server
