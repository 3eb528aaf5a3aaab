#pragma once

#include <cstdint>
#include <string_view>

namespace qlkb::db {

// Field type codes as the board clients and the session protocol know them (the classic TFieldType
// ordinals). Values are part of the wire contract: never renumber.
enum class FieldType : std::uint8_t {
    Unknown = 0,
    String = 1,
    Smallint = 2,
    Integer = 3,
    Word = 4,
    Boolean = 5,
    Float = 6,
    Currency = 7,
    BCD = 8,
    Date = 9,
    Time = 10,
    DateTime = 11,
    Bytes = 12,
    VarBytes = 13,
    AutoInc = 14,
    Blob = 15,
    Memo = 16,
    Graphic = 17,
    FmtMemo = 18,
    ParadoxOle = 19,
    DBaseOle = 20,
    TypedBinary = 21,
    Cursor = 22,
    FixedChar = 23,
    WideString = 24,
    Largeint = 25,
};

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
//   BIGINT                                               -> Largeint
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
