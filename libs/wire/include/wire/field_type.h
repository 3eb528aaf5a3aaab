#pragma once

#include <cstdint>

namespace qlkb::wire {

// Field type codes of columns and parameters as the session protocol carries them (the classic
// TFieldType ordinals), also how the database layer types its columns. Values are part of the wire
// contract: never renumber. Needs no Qt, so the database layer can use it.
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
    LargeInt = 25,
};

} // namespace qlkb::wire
