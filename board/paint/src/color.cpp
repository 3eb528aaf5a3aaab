#include "board_paint/color.h"

#include <array>

namespace qlkb::paint {

namespace {

// The standard desktop palette behind the system colour indexes 0..30 (red, green, blue).
constexpr std::array<std::uint32_t, 31> kSystemPalette = {
    0xC8C8C8, // 0 scroll bar
    0x000000, // 1 background
    0x99B4D1, // 2 active caption
    0xBFCDDB, // 3 inactive caption
    0xF0F0F0, // 4 menu
    0xFFFFFF, // 5 window
    0x646464, // 6 window frame
    0x000000, // 7 menu text
    0x000000, // 8 window text
    0x000000, // 9 caption text
    0xB4B4B4, // 10 active border
    0xF4F7FC, // 11 inactive border
    0xABABAB, // 12 application workspace
    0x0078D7, // 13 highlight
    0xFFFFFF, // 14 highlight text
    0xF0F0F0, // 15 button face
    0xA0A0A0, // 16 button shadow
    0x6D6D6D, // 17 grey text
    0x000000, // 18 button text
    0x000000, // 19 inactive caption text
    0xFFFFFF, // 20 button highlight
    0x696969, // 21 3D dark shadow
    0xE3E3E3, // 22 3D light
    0x000000, // 23 info text
    0xFFFFE1, // 24 info background
    0x000000, // 25 (unused)
    0x0066CC, // 26 hot light
    0xB9D1EA, // 27 gradient active caption
    0xD7E4F2, // 28 gradient inactive caption
    0x3399FF, // 29 menu highlight
    0xF0F0F0, // 30 menu bar
};

} // namespace

QColor boardColor(std::int64_t value)
{
    const auto bits = static_cast<std::uint32_t>(value);
    if (static_cast<std::int32_t>(bits) < 0) {
        const std::uint32_t index = bits & 0xFFu;
        // 0x800000xx, and 0xFF0000xx as some stored defaults write the same reference.
        const std::uint32_t high = bits & 0xFF000000u;
        if ((high != 0x80000000u && high != 0xFF000000u) || (bits & 0x00FFFF00u) != 0 ||
            index >= kSystemPalette.size())
            return QColor(Qt::black);
        const std::uint32_t rgb = kSystemPalette[index];
        return QColor(static_cast<int>((rgb >> 16) & 0xFF), static_cast<int>((rgb >> 8) & 0xFF),
                      static_cast<int>(rgb & 0xFF));
    }
    return QColor(static_cast<int>(bits & 0xFF), static_cast<int>((bits >> 8) & 0xFF),
                  static_cast<int>((bits >> 16) & 0xFF));
}

std::int32_t boardColorValue(const QColor &color)
{
    const QColor rgb = color.toRgb();
    return rgb.red() | (rgb.green() << 8) | (rgb.blue() << 16);
}

} // namespace qlkb::paint
