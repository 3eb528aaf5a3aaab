#pragma once
// Text with effects as the board's titles, clock, page label, totals and marquee show it: opacity,
// blur, noise, spray, rotation, outline, mirrors, shadow, gradient fill and texture fill. The fields
// and ranges are those stored in the font sections of QLBillboard.ini.
#include <QColor>
#include <QFont>
#include <QImage>
#include <QRect>
#include <QSize>
#include <QString>

class QPainter;

namespace qlkb::paint {

struct TextEffect
{
    int alpha = 100;      // text opacity, percent 0..100
    int blur = 0;         // 0..100
    int noise = 0;        // 0..255
    int spray = 0;        // 0..100
    int angle = 0;        // degrees, -360..360, counter-clockwise
    bool outline = false; // outline only
    bool horzMirror = false;
    bool vertMirror = false;
    bool shadow = false;
    int shadowAlpha = 70; // percent
    int shadowBlur = 80;  // 0..100
    QColor shadowColor{0x44, 0x44, 0x44};
    int shadowOffsetX = 2; // pixels, -20..20
    int shadowOffsetY = 2;
    bool gradual = false;
    QColor gradualStart{Qt::white};
    QColor gradualEnd{Qt::black};
    // 0 left to right, 1 right to left, 2 top to bottom, 3 bottom to top, 4 from the centre to left and
    // right, 5 from the centre to top and bottom; anything else counts as 0.
    int gradualStyle = 0;
    bool texture = false;
    // 0 tiled, 1 stretched, 2 centred, 3 normal (from the top-left corner); anything else counts as 0.
    int textureMode = 0;
    QImage texturePicture; // used when `texture` is on and the picture is not null
};

// Largest image the effects are rendered into. Text that would need more (a marquee message of
// thousands of characters, a font of thousands of points) is painted plainly instead: in its colour or
// gradient, without the effects that need the image (shadow, blur, noise, spray, rotation, texture).
inline constexpr qint64 kMaxEffectTextPixels = 16ll * 1024 * 1024;

// The size the text takes with its effects (shadow offset, blur and spray margins, rotation).
QSize effectTextSize(const QString &text, const QFont &font, const TextEffect &effect);

// The text with its effects as a premultiplied ARGB image of effectTextSize(); transparent around the
// glyphs. For text that is drawn again and again unchanged (the marquee), render once and blit.
// A null image for empty text and for text beyond kMaxEffectTextPixels.
QImage renderEffectText(const QString &text, const QFont &font, const QColor &color,
                        const TextEffect &effect);

// Paints `text` in `color` (the font colour; the gradient or texture replaces it when on) aligned in
// `area`. Out-of-range effect values are clamped to the ranges above; nothing is drawn outside `area`.
void paintEffectText(QPainter &painter, const QRect &area, const QString &text, const QFont &font,
                     const QColor &color, const TextEffect &effect,
                     Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter);

} // namespace qlkb::paint
