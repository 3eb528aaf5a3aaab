#pragma once
// The value dictionary of a field (FieldSet.dic) as the choices the order editor offers.

#include <QString>
#include <QStringList>

namespace qlkb::board {

// Limits of what a dictionary text gives: text beyond kMaxDictionaryChars is not read, and no more than
// kMaxDictionaryItems items are taken.
inline constexpr qsizetype kMaxDictionaryChars = 64 * 1024;
inline constexpr qsizetype kMaxDictionaryItems = 1000;

// Splits the text into items at every "," and at every blank or control character; blanks and control
// characters around an item are skipped, two commas with nothing between them give an empty item and a
// comma at the very end an empty last item. An item in double quotes keeps its commas and blanks, a doubled
// double quote inside it standing for one: "a,b c" gives a, b and c; "\"x y\",z," gives x y, z and "".
QStringList dictionaryItems(const QString &text);

} // namespace qlkb::board
