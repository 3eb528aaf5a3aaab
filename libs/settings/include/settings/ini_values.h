#pragma once
// Value forms of the private-profile INI files: integers, booleans, texts.

#include <QString>
#include <QStringView>
#include <optional>

namespace qlkb::settings {

// Longest text a read returns; longer stored values are cut to this many characters.
inline constexpr qsizetype kMaxTextChars = 2047;

// Signed decimal text, or hexadecimal with a "$" or "0x" prefix (a sign may precede the prefix).
// Surrounding blanks are ignored. Hexadecimal up to 8 digits maps onto the 32-bit pattern, so
// "$FF00000F" is the negative system-colour value. Anything else, or a decimal outside the 32-bit
// range, gives no value.
std::optional<qint32> parseIniInteger(QStringView text);

// An integer; 0 is false, any other integer true. Text that is not an integer gives no value.
std::optional<bool> parseIniBool(QStringView text);

QString formatIniInteger(qint32 value);
QString formatIniBool(bool value);

} // namespace qlkb::settings
