#pragma once

#include "wire/field_type.h"

#include <string_view>

namespace qlkb::db {

// Columns are typed with the session protocol's field type codes.
using FieldType = wire::FieldType;

// Field type and size derived from a column's declared type (the text of CREATE TABLE).
struct DeclaredType
{
    FieldType type = FieldType::Unknown;
    int size = 0; // characters for text and bytes for binary types with "(n)"; 0 otherwise
};

// Maps a declared type to a field type code, case-insensitively:
//   VARCHAR(n) / CHAR(n) / NVARCHAR(n) / TEXT(n)        -> WideString, size n
//   TEXT, MEMO, LONGTEXT, CLOB                           -> Memo
//   INTEGER, INT, LONG                                   -> Integer
//   SMALLINT, SHORT                                      -> Smallint
//   BYTE, TINYINT                                        -> Word
//   BIGINT                                               -> LargeInt
//   COUNTER, AUTOINCREMENT                               -> AutoInc
//   BOOLEAN, BOOL, YESNO, BIT, LOGICAL                   -> Boolean
//   REAL, FLOAT, DOUBLE                                  -> Float
//   CURRENCY, MONEY                                      -> Currency
//   DECIMAL, NUMERIC                                     -> BCD
//   DATETIME, TIMESTAMP / DATE / TIME                    -> DateTime / Date / Time
//   BLOB, LONGBINARY, OLEOBJECT                          -> Blob
//   IMAGE, GRAPHIC                                       -> Graphic
//   BINARY(n) / VARBINARY(n)                             -> Bytes / VarBytes, size n
//   empty or anything else                               -> Unknown
DeclaredType parseDeclaredType(std::string_view declared) noexcept;

inline FieldType fieldTypeOf(std::string_view declared) noexcept
{
    return parseDeclaredType(declared).type;
}

} // namespace qlkb::db
