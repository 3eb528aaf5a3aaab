#pragma once
// The board's background: a colour gradient of one of ten kinds, optionally covered by a picture
// drawn in one of five styles. The board and BoardBackdrop both draw it through renderBackground,
// so the saved bitmap matches the board pixel for pixel. Pure QImage work: any thread, no widgets.
#include <QColor>
#include <QImage>
#include <QSize>
#include <QString>
#include <cstdint>
#include <optional>

namespace qlkb::paint {

// The order is the stored ColorStyle index (0..9).
//   BigSquareBox     concentric true squares about the middle: start colour at the ends of the longer
//                    side, end colour in the middle
//   DiagonalDown     start at the top-left corner, end at the bottom-right corner
//   DiagonalUp       start at the bottom-left corner, end at the top-right corner
//   HorizontalBox    start at the left and right edges, end along the vertical centre line
//   HorizontalCenter start along the vertical centre line, end at the left and right edges
//   HorizontalEnd    start at the left edge, end at the right edge
//   SquareBox        concentric rectangles shaped like the area: start at the border, end in the middle
//   VerticalBox      start at the top and bottom edges, end along the horizontal centre line
//   VerticalCenter   start along the horizontal centre line, end at the top and bottom edges
//   VerticalEnd      start at the top edge, end at the bottom edge
enum class GradientKind {
    BigSquareBox,
    DiagonalDown,
    DiagonalUp,
    HorizontalBox,
    HorizontalCenter,
    HorizontalEnd,
    SquareBox,
    VerticalBox,
    VerticalCenter,
    VerticalEnd,
};
inline constexpr int kGradientKindCount = 10;

// The order is the stored [BK] ImageStyle index (0..4).
//   Center   the picture at its own size, centred (cut where larger than the area)
//   Clip     the picture at its own size from the top-left corner (cut where larger)
//   Fill     scaled with its aspect ratio kept until it covers the area, centred, the overflow cut
//   Stretch  scaled to the area, aspect ratio not kept
//   Tiled    repeated at its own size from the top-left corner
enum class PictureStyle { Center, Clip, Fill, Stretch, Tiled };
inline constexpr int kPictureStyleCount = 5;

// Stored index to kind; nullopt outside 0..9 (callers keep their current kind).
std::optional<GradientKind> gradientKindFromIndex(std::int64_t index);
// Stored index to style; nullopt outside 0..4.
std::optional<PictureStyle> pictureStyleFromIndex(std::int64_t index);

struct BackgroundLook
{
    QColor start{0xA6, 0xCA, 0xF0};
    QColor end{0xA6, 0xCA, 0xF0};
    GradientKind kind = GradientKind::HorizontalEnd;
    QImage picture; // drawn over the gradient when not null
    PictureStyle pictureStyle = PictureStyle::Stretch;
};

// The values of QLBillboard.ini that decide the background, as stored.
struct BackgroundSettings
{
    std::int64_t panelColor1 = 15780518; // [system] panel_color1
    std::int64_t panelColor2 = 15780518; // [system] panel_color2
    std::int64_t colorStyle = 5;         // [system] ColorStyle
    std::int64_t imageStyle = 3;         // [BK] ImageStyle
};

// The look that the settings and back.jpg give. With a picture the gradient under it is the
// controls' silver design gradient and an ImageStyle outside 0..4 draws the picture centred; without
// one, panel_color1 to panel_color2 in the ColorStyle kind (HorizontalEnd outside 0..9).
BackgroundLook backgroundLookFor(const BackgroundSettings &settings, const QImage &picture);

// Paints the gradient and the picture over the whole of `target` (any size, format ARGB32/RGB32).
void paintBackground(QImage &target, const BackgroundLook &look);

// A new RGB32 image of `size` with the background; a null image for an empty size.
QImage renderBackground(QSize size, const BackgroundLook &look);

// Largest picture file accepted (back.jpg, texture pictures, ChartGridBack.bmp: room for the largest
// bitmap BoardBackdrop writes) and largest decoded picture (a 64-megapixel camera photo).
inline constexpr qint64 kMaxPictureFileBytes = 256ll * 1024 * 1024 + 4096;
inline constexpr int kMaxPictureSide = 16384;
inline constexpr qint64 kMaxPicturePixels = 64ll * 1024 * 1024;

// Decodes a picture file (JPEG, PNG, BMP) within the limits above. On failure returns a null image
// and puts a readable reason into `error`.
QImage decodePicture(const QByteArray &bytes, QString *error);
// Reads and decodes a picture file; a missing, oversized or damaged file gives a null image and `error`.
QImage loadPicture(const QString &path, QString *error);

} // namespace qlkb::paint
