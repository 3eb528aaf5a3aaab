#pragma once
// Colours as the board's settings file stores them: a 32-bit integer with red in the low byte
// (0x0000FF red, 0xFF0000 blue), or, when negative as a signed 32-bit value, a reference to a
// system colour (0x80000000 | index, or 0xFF000000 | index as some stored forms write it) that resolves to a
// fixed desktop palette.
#include <QColor>
#include <cstdint>

namespace qlkb::paint {

// System colour references used by the board's controls.
inline constexpr std::int32_t kSystemColorActiveCaption = static_cast<std::int32_t>(0x80000002u);
inline constexpr std::int32_t kSystemColorHotLight = static_cast<std::int32_t>(0x8000001Au);
// Plain colours the board's controls start with.
inline constexpr std::int32_t kColorSilver = 0xC0C0C0;

// Turns a stored colour value into an opaque QColor. Unknown system colour indexes give black.
QColor boardColor(std::int64_t value);

// The stored form of a colour: red in the low byte, alpha dropped.
std::int32_t boardColorValue(const QColor &color);

} // namespace qlkb::paint
