#pragma once
#include "db/value.h"
#include "wire/codec.h"
#include "wire/value.h"

namespace qlkb::server {

// Database values to wire values and back, without loss.
wire::Value toWire(const db::Value &value);
// Appends a database value to a row being encoded; the same bytes as encoding toWire(value).
void writeWire(wire::RowWriter &row, const db::Value &value);
// Throws db::DbError(Usage) for a date-time text that does not parse.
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
