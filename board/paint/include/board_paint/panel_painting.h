#pragma once
// The image of the semi-transparent panel: its face (colour, two-colour gradient or skin picture, with
// lit and shaded bevel bands), blended with the captured background beneath it, and its caption at an
// angle, flat, embossed or pressed. Everything paints into 24-bit images (three bytes per pixel) whose
// rows the blend and the skin shades work on directly. Colours are stored colour values (color.h).
#include "board_paint/panel_outline.h"

#include <QFont>
#include <QImage>
#include <QLine>
#include <QList>
#include <QRegion>
#include <QString>

#include <cstdint>

namespace qlkb::paint {

inline constexpr std::int32_t kSystemColorWindowText = static_cast<std::int32_t>(0x80000008u);
inline constexpr std::int32_t kSystemColorButtonFace = static_cast<std::int32_t>(0x8000000Fu);
inline constexpr std::int32_t kSystemColorButtonShadow = static_cast<std::int32_t>(0x80000010u);
// As a caption colour: no caption.
inline constexpr std::int32_t kColorNone = 0x1FFFFFFF;

// Pixel format of every image the panel paints.
inline constexpr QImage::Format kPanelImageFormat = QImage::Format_RGB888;

// The colour resolved to RGB with every channel lowered by 32 (not below 0).
std::int32_t darkenPanelColor(std::int64_t color);
// The colour resolved to RGB with every channel raised by 32 (not above 255).
std::int32_t lightenPanelColor(std::int64_t color);
// Step k of n from c1 to c2, channel by channel, the division truncated. With n 0, c1 as given.
std::int64_t blendPanelColor(std::int64_t c1, std::int64_t c2, int n, int k);

// Every pixel byte of a 24-bit image lowered (raised) by `amount`, floored at 0 (capped at 255).
void darkenPixels(QImage &image, int amount);
void lightenPixels(QImage &image, int amount);

// Blends the face with the background beneath it, byte by byte over the area both images cover:
// face + (background - face) * semiPercent / 100 in integers, truncated toward zero. The share is
// taken within 0..100.
void blendWithBackground(QImage &face, const QImage &background, int semiPercent);

// The lines of a two-colour gradient over a window: `steps` + 1 lines of `penWidth`, line k drawn in
// step k of `steps` from the start colour to the end colour. At angle 0 the colour runs from top to
// bottom, at 900 from left to right, at 1800 from bottom to top, at -900 from right to left.
struct PanelGradientLines
{
    int penWidth = 3;
    int steps = 0;
    QList<QLine> lines;
};
PanelGradientLines panelGradientLines(QSize window, int gradientAngle);

// Draws the gradient over the image, or over what `clip` leaves of it when given.
void drawPanelGradient(QImage &image, std::int64_t start, std::int64_t end, int gradientAngle,
                       const QRegion *clip = nullptr);

enum class PanelSkinMode { Center = 0, Tile = 1, Stretch = 2 };

// The skin picture with its lighter and darker copies for the bevel bands, made once when it is set.
struct PanelSkin
{
    QImage picture;
    QImage light;
    QImage dark;

    bool isEmpty() const { return picture.width() == 0 || picture.height() == 0; }
};
// An empty skin for a null picture or one of height 0.
PanelSkin makePanelSkin(const QImage &picture);

// Where the bevel bands are lit and where they are shaded, from the turned edges: the light comes from
// the top left of the screen at any angle.
struct PanelBevelRegions
{
    QRegion lit;
    QRegion shaded;
};
PanelBevelRegions panelBevelRegions(const PanelOutline &outline, PanelBevel inner, PanelBevel outer);

enum class PanelCaptionHAlign { Center = 0, Right = 1, Left = 2, None = 3 };
enum class PanelCaptionVAlign { Center = 0, Top = 1, Bottom = 2, None = 3 };
enum class PanelCaption3d { Simple = 0, Embossed = 1, Pressed = 2 };

struct PanelLook
{
    std::int64_t color = kSystemColorButtonFace;  // fill, start of the gradient
    std::int64_t color1 = kSystemColorButtonFace; // end of the gradient
    int gradientAngle = 0;                        // tenths of a degree
    PanelSkin skin;
    PanelSkinMode skinMode = PanelSkinMode::Center;
    int semiPercent = 45; // share of the background, 0..100

    QString caption; // "&" marks the next character, "&&" is a plain "&"
    QFont font{QStringLiteral("Times New Roman")};
    std::int64_t fontColor = kSystemColorWindowText;
    bool enabled = true;      // a disabled panel writes its caption in the lighter panel colour
    bool captionFixed = true; // the caption sits in the panel's own turned frame
    int captionAngle = 0;     // tenths of a degree
    PanelCaptionHAlign captionHAlign = PanelCaptionHAlign::Center;
    PanelCaptionVAlign captionVAlign = PanelCaptionVAlign::Center;
    int captionLeft = 5; // with PanelCaptionHAlign::None
    int captionTop = 5;  // with PanelCaptionVAlign::None
    PanelCaption3d caption3d = PanelCaption3d::Simple;
    bool captionTransparent = false; // true: the caption is blended with the face
};

// One piece of a caption as it is drawn: the character after a single "&" is its own underlined piece.
struct PanelCaptionPiece
{
    QString text;
    bool underlined = false;
};
QList<PanelCaptionPiece> panelCaptionPieces(const QString &caption);

// The face over the whole image (which has the window's size), without the blend: bevel bands, then
// skin, flat colour or gradient; with a transparent caption the caption too.
void drawPanelFace(QImage &image, const PanelShape &shape, const PanelOutline &outline,
                   const PanelLook &look);

// The caption placed by its alignment and drawn at its angle.
void drawPanelCaption(QImage &image, const PanelShape &shape, const PanelOutline &outline,
                      const PanelLook &look);

// How the image is composed. Full: colour fill, face, blend, caption. Short: the same, except that at a
// share of 100 the face stands unblended over the background.
enum class PanelPaintPath { Full, Short };

// The panel's image over a background capture of the window's size. A null image while there is no
// capture (0 x 0). The outline's window region cuts it to the panel's shape on screen.
QImage paintPanel(const PanelShape &shape, const PanelOutline &outline, const PanelLook &look,
                  const QImage &background, PanelPaintPath path = PanelPaintPath::Full);

} // namespace qlkb::paint
