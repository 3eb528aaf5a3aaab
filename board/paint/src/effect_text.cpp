/*
 * Renders text with effects into an image and paints it. Inputs are clamped first, and geometryOf
 * derives every pixel size from the font's line height. glyphLayer draws filled or outlined
 * glyphs, then applies noise, spray, blur and mirroring. renderEffectText lays an optional blurred
 * shadow under the glyphs and rotates the result; effectTextSize reports that final size without
 * drawing. paintEffectText aligns the image in an area, or draws plain text when the image would
 * pass the pixel limit.
 */
#include "board_paint/effect_text.h"

#include "blur.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>
#include <random>

namespace qlkb::paint {

namespace {

// Every strength is forced into the range the geometry and drawing steps expect; an out-of-range
// gradient or texture style falls back to style 0 instead of being clamped.
TextEffect clamped(TextEffect e)
{
    e.alpha = std::clamp(e.alpha, 0, 100);
    e.blur = std::clamp(e.blur, 0, 100);
    e.noise = std::clamp(e.noise, 0, 255);
    e.spray = std::clamp(e.spray, 0, 100);
    e.angle = std::clamp(e.angle, -360, 360);
    e.shadowAlpha = std::clamp(e.shadowAlpha, 0, 100);
    e.shadowBlur = std::clamp(e.shadowBlur, 0, 100);
    e.shadowOffsetX = std::clamp(e.shadowOffsetX, -20, 20);
    e.shadowOffsetY = std::clamp(e.shadowOffsetY, -20, 20);
    if (e.gradualStyle < 0 || e.gradualStyle > 5)
        e.gradualStyle = 0;
    if (e.textureMode < 0 || e.textureMode > 3)
        e.textureMode = 0;
    return e;
}

// Pixel sizes that follow from the font and the effect strengths.
struct Geometry
{
    double ascent = 0;
    QSize text; // advance width x line height
    int blurRadius = 0;
    int sprayRadius = 0;
    int shadowRadius = 0;
    int margin = 0; // room around the glyphs for blur, spray and the outline
    QSize glyphs;   // text plus margins
    QPoint shadowOffset;
    QSize composite; // glyphs plus shadow, before rotation
    QSize rotated;
};

Geometry geometryOf(const QString &text, const QFont &font, const TextEffect &e)
{
    Geometry g;
    const QFontMetricsF metrics(font);
    const double px = std::max(1.0, metrics.height());
    g.ascent = metrics.ascent();
    g.text =
        QSize(static_cast<int>(std::ceil(metrics.horizontalAdvance(text))), static_cast<int>(std::ceil(px)));
    // Radii scale with line height: px 32 with blur 50 gives 4, spray 50 gives 2, and shadow blur
    // 50 gives 1.
    g.blurRadius = static_cast<int>(std::lround(e.blur * px / 400.0));
    g.sprayRadius = static_cast<int>(std::lround(e.spray * px / 800.0));
    g.shadowRadius = e.shadow ? static_cast<int>(std::lround(e.shadowBlur * px / 1600.0)) : 0;
    // With px 32, blur radius 4 and spray radius 2, the margin is 8 + 2 + 2 + ceil(1.33) = 14.
    g.margin = 2 * g.blurRadius + g.sprayRadius + 2 + static_cast<int>(std::ceil(px / 24.0));
    g.glyphs = g.text + QSize(2 * g.margin, 2 * g.margin);
    g.shadowOffset = e.shadow ? QPoint(e.shadowOffsetX, e.shadowOffsetY) : QPoint();
    // Shadow offset and blur room are added once per axis, so glyphs and shadow both fit whichever
    // way the offset points.
    g.composite = g.glyphs + QSize(std::abs(g.shadowOffset.x()) + 2 * g.shadowRadius,
                                   std::abs(g.shadowOffset.y()) + 2 * g.shadowRadius);
    // Any multiple of 360, including 0, keeps the unrotated size, which lets renderEffectText skip
    // the rotation pass. Otherwise the rotated bounding box gets 2 extra pixels to cover rounding
    // in toSize.
    if (e.angle % 360 == 0) {
        g.rotated = g.composite;
    } else {
        QTransform turn;
        turn.rotate(-e.angle);
        g.rotated = turn.mapRect(QRectF(QPointF(0, 0), QSizeF(g.composite))).size().toSize() + QSize(2, 2);
    }
    return g;
}

QLinearGradient textGradient(const QRect &r, const TextEffect &e)
{
    const QColor a = e.gradualStart;
    const QColor b = e.gradualEnd;
    QLinearGradient g;
    // Styles 0 and 4 run left to right, 1 right to left, 2 and 5 top to bottom, and 3 bottom to
    // top. Styles 4 and 5 put the start colour in the middle with the end colour at both ends.
    switch (e.gradualStyle) {
    case 1:
        g = QLinearGradient(r.topRight(), r.topLeft());
        break;
    case 2:
    case 5:
        g = QLinearGradient(r.topLeft(), r.bottomLeft());
        break;
    case 3:
        g = QLinearGradient(r.bottomLeft(), r.topLeft());
        break;
    default:
        g = QLinearGradient(r.topLeft(), r.topRight());
        break;
    }
    if (e.gradualStyle >= 4) {
        g.setColorAt(0, b);
        g.setColorAt(0.5, a);
        g.setColorAt(1, b);
    } else {
        g.setColorAt(0, a);
        g.setColorAt(1, b);
    }
    return g;
}

// What the glyphs are filled with, as an image over the text rectangle `r` of the glyph layer.
QImage fillImage(const QSize &layer, const QRect &r, const QColor &color, const TextEffect &e)
{
    // Layers build up in order: plain colour, then the gradient over the whole layer, then the
    // texture clipped to r. Texture mode 1 stretches, 2 centres, 3 places the picture once at r's
    // corner, and 0 tiles it from that corner.
    QImage fill(layer, QImage::Format_ARGB32_Premultiplied);
    fill.fill(color);
    QPainter p(&fill);
    if (e.gradual)
        p.fillRect(fill.rect(), textGradient(r, e));
    if (e.texture && !e.texturePicture.isNull()) {
        p.setRenderHint(QPainter::SmoothPixmapTransform, true);
        p.setClipRect(r);
        const QImage &pic = e.texturePicture;
        switch (e.textureMode) {
        case 1:
            p.drawImage(r, pic);
            break;
        case 2:
            p.drawImage(
                QPoint(r.x() + (r.width() - pic.width()) / 2, r.y() + (r.height() - pic.height()) / 2), pic);
            break;
        case 3:
            p.drawImage(r.topLeft(), pic);
            break;
        default:
            p.setBrushOrigin(r.topLeft());
            p.fillRect(r, QBrush(pic));
            break;
        }
    }
    return fill;
}

// Deterministic, so a repaint of the same text shows the same grain.
void addNoise(QImage &layer, int strength)
{
    std::minstd_rand random(20261212u);
    std::uniform_int_distribution<int> delta(-strength, strength);
    for (int y = 0; y < layer.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(layer.scanLine(y));
        for (int x = 0; x < layer.width(); ++x) {
            // In premultiplied pixels no channel may exceed alpha, hence the clamp to 0..a. The
            // grain is scaled by alpha so faint edge pixels shift less, and fully transparent
            // pixels are skipped.
            const int a = qAlpha(line[x]);
            if (a == 0)
                continue;
            const int d = delta(random) * a / 255;
            line[x] = qRgba(std::clamp(qRed(line[x]) + d, 0, a), std::clamp(qGreen(line[x]) + d, 0, a),
                            std::clamp(qBlue(line[x]) + d, 0, a), a);
        }
    }
}

void spray(QImage &layer, int radius)
{
    std::minstd_rand random(19790417u);
    std::uniform_int_distribution<int> offset(-radius, radius);
    // Reads come from a copy so pixels already moved are not picked up again. Each pixel takes a
    // random neighbour within the radius, clamped at the image edges.
    const QImage source = layer.copy();
    const int w = layer.width();
    const int h = layer.height();
    for (int y = 0; y < h; ++y) {
        auto *line = reinterpret_cast<QRgb *>(layer.scanLine(y));
        for (int x = 0; x < w; ++x) {
            const int sx = std::clamp(x + offset(random), 0, w - 1);
            const int sy = std::clamp(y + offset(random), 0, h - 1);
            line[x] = reinterpret_cast<const QRgb *>(source.constScanLine(sy))[sx];
        }
    }
}

bool fitsTheImageLimit(const Geometry &g)
{
    auto fits = [](QSize s) {
        // Both the unrotated and the rotated size are allocated as images, so both must stay
        // within 32767 per side and the pixel budget.
        return s.width() <= 32767 && s.height() <= 32767 &&
               qint64(s.width()) * s.height() <= kMaxEffectTextPixels;
    };
    return fits(g.composite) && fits(g.rotated);
}

// Text too large for the effect image: the glyphs straight onto the painter, already clipped to `area`.
void paintPlainText(QPainter &painter, const QRect &area, const QString &text, const QFont &font,
                    const QColor &color, const TextEffect &e, Qt::Alignment alignment)
{
    painter.save();
    painter.setClipRect(area, Qt::IntersectClip);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    painter.setFont(font);
    // This path keeps the alpha and the gradient but has no blur, noise, spray, outline, shadow,
    // rotation or mirroring. Its gradient spans the whole area, not the text rectangle.
    painter.setOpacity(painter.opacity() * e.alpha / 100.0);
    painter.setPen(e.gradual ? QPen(QBrush(textGradient(area, e)), 1) : QPen(color));
    painter.drawText(area, static_cast<int>(alignment | Qt::TextSingleLine), text);
    painter.restore();
}

QImage glyphLayer(const QString &text, const QFont &font, const QColor &color, const TextEffect &e,
                  const Geometry &g)
{
    QImage layer(g.glyphs, QImage::Format_ARGB32_Premultiplied);
    layer.fill(Qt::transparent);
    const QRect textRect(QPoint(g.margin, g.margin), g.text);
    const QBrush brush(fillImage(g.glyphs, textRect, color, e));
    QPainter p(&layer);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    const QPointF baseline(g.margin, g.margin + g.ascent);
    if (e.outline) {
        QPainterPath path;
        path.addText(baseline, font, text);
        // The outline stroke is a twenty-fourth of the line height and at least 1 pixel; it is
        // painted with the fill brush so colour, gradient or texture apply to it.
        p.strokePath(path, QPen(brush, std::max(1.0, g.text.height() / 24.0)));
    } else {
        // Glyphs through the glyph cache; the pen's brush carries the colour, gradient or texture.
        p.setFont(font);
        p.setPen(QPen(brush, 1));
        p.drawText(baseline, text);
    }
    p.end();
    // Noise and spray act on the sharp glyphs before blur softens them. Mirroring comes last and
    // flips the whole layer, whose margins are equal on each side.
    if (e.noise > 0)
        addNoise(layer, e.noise);
    if (g.sprayRadius > 0)
        spray(layer, g.sprayRadius);
    detail::blurImage(layer, g.blurRadius);
    if (e.horzMirror || e.vertMirror)
        layer = layer.mirrored(e.horzMirror, e.vertMirror);
    return layer;
}

QImage shadowOf(const QImage &glyphs, const TextEffect &e, const Geometry &g)
{
    const int pad = g.shadowRadius;
    // The shadow is padded by its radius on every side so the blur is not cut off. SourceIn
    // repaints each drawn pixel in the shadow colour while keeping the glyph's alpha.
    QImage shadow(glyphs.size() + QSize(2 * pad, 2 * pad), QImage::Format_ARGB32_Premultiplied);
    shadow.fill(Qt::transparent);
    QPainter p(&shadow);
    p.drawImage(pad, pad, glyphs);
    p.setCompositionMode(QPainter::CompositionMode_SourceIn);
    p.fillRect(shadow.rect(), e.shadowColor);
    p.end();
    detail::blurImage(shadow, g.shadowRadius);
    return shadow;
}

} // namespace

QSize effectTextSize(const QString &text, const QFont &font, const TextEffect &effect)
{
    if (text.isEmpty())
        return {};
    return geometryOf(text, font, clamped(effect)).rotated;
}

QImage renderEffectText(const QString &text, const QFont &font, const QColor &color, const TextEffect &effect)
{
    if (text.isEmpty())
        return {};
    const TextEffect e = clamped(effect);
    const Geometry g = geometryOf(text, font, e);
    if (!fitsTheImageLimit(g))
        return {};
    const QImage glyphs = glyphLayer(text, font, color, e, g);

    QImage composite(g.composite, QImage::Format_ARGB32_Premultiplied);
    composite.fill(Qt::transparent);
    QPainter p(&composite);
    // Example: offset (-5, 3) with radius 2 puts the glyphs at (7, 2) and the shadow image at (0,
    // 3). That image ends exactly at the composite's width and height.
    const QPoint glyphAt(std::max(0, -g.shadowOffset.x()) + g.shadowRadius,
                         std::max(0, -g.shadowOffset.y()) + g.shadowRadius);
    // Zero shadow alpha skips the shadow entirely, though the geometry still reserves its room.
    if (e.shadow && e.shadowAlpha > 0) {
        p.setOpacity(e.shadowAlpha / 100.0);
        p.drawImage(glyphAt + g.shadowOffset - QPoint(g.shadowRadius, g.shadowRadius),
                    shadowOf(glyphs, e, g));
    }
    p.setOpacity(e.alpha / 100.0);
    p.drawImage(glyphAt, glyphs);
    p.end();
    if (g.rotated == g.composite)
        return composite;

    QImage turned(g.rotated, QImage::Format_ARGB32_Premultiplied);
    turned.fill(Qt::transparent);
    QPainter r(&turned);
    r.setRenderHint(QPainter::SmoothPixmapTransform, true);
    // Both images are centred on the same point. Negative rotation in Qt's y-down coordinates
    // turns positive angles counter-clockwise on screen.
    r.translate(turned.width() / 2.0, turned.height() / 2.0);
    r.rotate(-e.angle);
    r.drawImage(QPointF(-composite.width() / 2.0, -composite.height() / 2.0), composite);
    r.end();
    return turned;
}

void paintEffectText(QPainter &painter, const QRect &area, const QString &text, const QFont &font,
                     const QColor &color, const TextEffect &effect, Qt::Alignment alignment)
{
    if (text.isEmpty() || area.isEmpty())
        return;
    const QImage image = renderEffectText(text, font, color, effect);
    if (image.isNull()) {
        paintPlainText(painter, area, text, font, color, clamped(effect), alignment);
        return;
    }
    int x = area.left();
    // Horizontal placement defaults to left, and vertical placement defaults to centred when
    // neither top nor bottom is set. An image larger than the area is trimmed by the clip.
    if (alignment & Qt::AlignRight)
        x = area.right() + 1 - image.width();
    else if (alignment & Qt::AlignHCenter)
        x = area.left() + (area.width() - image.width()) / 2;
    int y = area.top() + (area.height() - image.height()) / 2;
    if (alignment & Qt::AlignTop)
        y = area.top();
    else if (alignment & Qt::AlignBottom)
        y = area.bottom() + 1 - image.height();
    painter.save();
    painter.setClipRect(area, Qt::IntersectClip);
    painter.drawImage(QPoint(x, y), image);
    painter.restore();
}

} // namespace qlkb::paint
