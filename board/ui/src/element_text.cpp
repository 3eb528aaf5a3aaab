/*
 * Bridges the board's stored element font to the paint library. The stored effect settings are
 * copied field by field into a paint::TextEffect, with colours converted by boardColor. Both the
 * measuring helper and the painting helper build that effect afresh from the same ElementFont on
 * every call, so a size taken with elementTextSize matches what paintElementText draws for the
 * same text and font.
 */
#include "board_ui/element_text.h"

#include "board_paint/color.h"
#include "board_paint/effect_text.h"

namespace qlkb::board {

paint::TextEffect toPaintEffect(const ElementFont &font)
{
    const StoredTextEffect &e = font.effect;
    paint::TextEffect p;
    p.alpha = e.alpha;
    p.blur = e.blur;
    p.noise = e.noise;
    p.spray = e.spray;
    p.angle = e.angle;
    p.outline = e.outline;
    p.horzMirror = e.horzMirror;
    p.vertMirror = e.vertMirror;
    p.shadow = e.shadow;
    p.shadowAlpha = e.shadowAlpha;
    p.shadowBlur = e.shadowBlur;
    p.shadowColor = paint::boardColor(e.shadowColor);
    p.shadowOffsetX = e.shadowOffsetX;
    p.shadowOffsetY = e.shadowOffsetY;
    p.gradual = e.gradual;
    p.gradualStart = paint::boardColor(e.gradualStartColor);
    p.gradualEnd = paint::boardColor(e.gradualEndColor);
    p.gradualStyle = e.gradualStyle;
    p.texture = e.texture;
    p.textureMode = e.textureMode;
    // The texture picture is stored on the ElementFont itself, not inside its stored effect, so it
    // is taken from there.
    p.texturePicture = font.texturePicture;
    return p;
}

QSize elementTextSize(const QString &text, const ElementFont &font)
{
    return paint::effectTextSize(text, toQFont(font.font), toPaintEffect(font));
}

void paintElementText(QPainter &painter, const QRect &area, const QString &text, const ElementFont &font,
                      Qt::Alignment alignment)
{
    paint::paintEffectText(painter, area, text, toQFont(font.font), paint::boardColor(font.font.color),
                           toPaintEffect(font), alignment);
}

} // namespace qlkb::board
