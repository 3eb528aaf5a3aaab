/*
 * Converts a stored font spec into a QFont and draws an element's text with the plain form of its
 * effect. The size comes from the font metrics plus the shadow offset, and the text is painted as
 * a glyph path with opacity, shadow, one fill brush and an optional outline. paintElementText
 * measures with elementTextSize, so the box it aligns inside the area matches the size a label
 * reports.
 */
#include "element_text.h"

#include "paint/color.h"

#include <QFontMetrics>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>

#include <algorithm>
#include <cstdlib>

namespace qlkb::board {

QFont toQFont(const FontSpec &spec)
{
    // Style flags map one to one; the colour is not part of QFont and is applied as the fill brush
    // when painting.
    QFont font(spec.name);
    font.setPointSize(spec.size);
    font.setBold(spec.style.bold);
    font.setItalic(spec.style.italic);
    font.setUnderline(spec.style.underline);
    font.setStrikeOut(spec.style.strikeOut);
    return font;
}

// Plain rendering of the effect: opacity, shadow, gradient or texture fill and outline. The richer
// effects (blur, noise, spray, rotation, mirrors) are left to the painting library's effect text.
QSize elementTextSize(const QString &text, const ElementFont &font)
{
    const QFontMetrics metrics(toQFont(font.font));
    QSize size(metrics.horizontalAdvance(text), metrics.height());
    // The shadow widens the box by the offset's magnitude in each direction, e.g. offsets (-3, 5)
    // add 3 to the width and 5 to the height.
    if (font.effect.shadow)
        size += QSize(std::abs(font.effect.shadowOffsetX), std::abs(font.effect.shadowOffsetY));
    return size;
}

void paintElementText(QPainter &painter, const QRect &area, const QString &text, const ElementFont &font,
                      Qt::Alignment alignment)
{
    const StoredTextEffect &e = font.effect;
    const QFont qfont = toQFont(font.font);
    const QFontMetrics metrics(qfont);
    const QSize size = elementTextSize(text, font);
    const QRect box = QStyle::alignedRect(Qt::LeftToRight, alignment, size, area);
    // A negative offset moves the text right or down by that amount so the shadow still starts
    // inside the box; e.g. offset X -4 draws the glyphs at box.left()+4 and the shadow at
    // box.left().
    const int shiftX = e.shadow && e.shadowOffsetX < 0 ? -e.shadowOffsetX : 0;
    const int shiftY = e.shadow && e.shadowOffsetY < 0 ? -e.shadowOffsetY : 0;
    const QPointF baseline(box.left() + shiftX, box.top() + shiftY + metrics.ascent());

    QPainterPath path;
    path.addText(baseline, qfont, text);

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Nothing is drawn outside the given area, even when the text is wider.
    painter.setClipRect(area);
    // Opacity covers shadow and fill alike, with alpha read as a percentage clamped to 0..100.
    painter.setOpacity(std::clamp(e.alpha, 0, 100) / 100.0);
    if (e.shadow) {
        QColor shadow = paint::boardColor(e.shadowColor);
        shadow.setAlphaF(std::clamp(e.shadowAlpha, 0, 100) / 100.0);
        painter.fillPath(path.translated(e.shadowOffsetX, e.shadowOffsetY), shadow);
    }
    QBrush fill(paint::boardColor(font.font.color));
    // A loaded texture picture wins over a gradient; with no picture the texture flag is ignored
    // and the gradient or plain colour is used.
    if (e.texture && !font.texturePicture.isNull()) {
        fill = QBrush(font.texturePicture);
    } else if (e.gradual) {
        const QRectF r = path.boundingRect();
        QLinearGradient gradient;
        const QColor start = paint::boardColor(e.gradualStartColor);
        const QColor end = paint::boardColor(e.gradualEndColor);
        // The numbers follow the dialog's direction list: 1 right to left, 2 top to bottom, 3
        // bottom to top. Styles 4 and 5 run from the centre line to an edge with reflect spread,
        // so the start colour sits in the middle and the end colour at both edges; any other value
        // runs left to right.
        switch (e.gradualStyle) {
        case 1:
            gradient = QLinearGradient(r.topRight(), r.topLeft());
            break;
        case 2:
            gradient = QLinearGradient(r.topLeft(), r.bottomLeft());
            break;
        case 3:
            gradient = QLinearGradient(r.bottomLeft(), r.topLeft());
            break;
        case 4:
            gradient = QLinearGradient(QPointF(r.center().x(), r.top()), r.topLeft());
            gradient.setSpread(QGradient::ReflectSpread);
            break;
        case 5:
            gradient = QLinearGradient(QPointF(r.left(), r.center().y()), r.topLeft());
            gradient.setSpread(QGradient::ReflectSpread);
            break;
        default:
            gradient = QLinearGradient(r.topLeft(), r.topRight());
        }
        gradient.setColorAt(0, start);
        gradient.setColorAt(1, end);
        fill = QBrush(gradient);
    }
    // The outline strokes the glyph edges with a 1.5-pixel pen in the fill brush instead of
    // filling them.
    if (e.outline)
        painter.strokePath(path, QPen(fill, 1.5));
    else
        painter.fillPath(path, fill);
    painter.restore();
}

} // namespace qlkb::board
