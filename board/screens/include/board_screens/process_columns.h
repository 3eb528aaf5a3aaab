#pragma once

#include <QString>
#include <QVariant>

#include <array>
#include <cstdint>
#include <optional>

namespace qlkb::board::screens {

inline constexpr int kProcessColumnCount = 9;

// Field of process column n (1..9): "工序" + n + "_", a progress figure 0..100.
QString processFieldName(int n);
// Object name of process column n: "col_gx" + n.
QString processColumnName(int n);
// Column n (1..9) when `fieldName` is a process field, else nothing.
std::optional<int> processColumnOfField(const QString &fieldName);

// Look of the process columns (gx_bmp_color, Color_boolean_N, cbb_imgIndexN).
struct ProcessColumnLook
{
    bool asBars = true; // gx_bmp_color != 0
    std::array<std::int32_t, kProcessColumnCount> barColours{0x8000, 0x8000, 0x8000, 0x8000, 0x8000,
                                                             0x8000, 0x8000, 0x8000, 0x8000};
    std::array<int, kProcessColumnCount> doneImages{1, 1, 1, 1, 1, 1, 1, 1, 1};
};

// Fill of a progress bar, 0..100; null and non-numeric values give 0.
int progressPercent(const QVariant &value);

// Image shown in image mode for a process value: image 0 for exactly 0, image `doneImage` for exactly 100,
// nothing otherwise. An image index outside 0..imageCount-1 shows nothing.
std::optional<int> processImage(const QVariant &value, int doneImage, int imageCount);

// Image of the yes/no column: image `trueImage` for true, nothing for false or null; an index outside
// 0..imageCount-1 shows nothing.
std::optional<int> yesNoImage(const QVariant &value, int trueImage, int imageCount);

} // namespace qlkb::board::screens
