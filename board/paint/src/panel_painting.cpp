/*
 * Paints a panel's face and caption into an image. paintPanel starts from a copy of the background
 * or a fill of the panel colour, then calls drawPanelFace. That draws a skin, a flat colour or a
 * gradient, plus lighter and darker versions clipped to the bevel bands from panelBevelRegions,
 * and paintPanel then moves the result toward the background by semiPercent. drawPanelCaption runs
 * either inside drawPanelFace, so the caption is blended too, or after the blend at full strength.
 * Colours are packed with red in the low byte, green in the next and blue in the third, and angles
 * are tenths of a degree.
 */
#include "board_paint/panel_painting.h"

#include "board_paint/color.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPolygon>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace qlkb::paint {

namespace {

using Real = long double;
constexpr Real kPi = std::numbers::pi_v<long double>;

// Converts tenths of a degree to radians: 900 gives π/2 and 3600 a full turn.
Real radians(int tenths)
{
    return static_cast<Real>(tenths) * kPi / 1800;
}

// Turns a board colour value into packed RGB by a round trip through boardColor and
// boardColorValue; every mixing helper below works on this form.
std::int32_t resolved(std::int64_t color)
{
    return boardColorValue(boardColor(color));
}

// Extracts one 8-bit channel; shifts 0, 8 and 16 give red, green and blue, matching the packing in
// rgbValue.
int channel(std::int32_t rgb, int shift)
{
    return (rgb >> shift) & 0xFF;
}

std::int32_t rgbValue(int r, int g, int b)
{
    return r | (g << 8) | (b << 16);
}

// Moves all three channels by the same amount and clamps each to 0..255, so lightening a channel
// of 240 by 32 gives 255 instead of wrapping.
std::int32_t shifted(std::int64_t color, int by)
{
    const std::int32_t rgb = resolved(color);
    auto one = [&](int shift) { return std::clamp(channel(rgb, shift) + by, 0, 255); };
    return rgbValue(one(0), one(8), one(16));
}

// Returns the image unchanged when it already has the panel format, so a caller that changes
// pixels must copy it first.
QImage panelImage(const QImage &from)
{
    return from.format() == kPanelImageFormat ? from : from.convertToFormat(kPanelImageFormat);
}

// Applies change to every colour byte in place. rowBytes counts three bytes per pixel, so only
// pixel data is visited and any padding at the end of a scanline is left alone; the conversion
// before the loop makes that layout hold.
template <typename ByteChange> void changeBytes(QImage &image, ByteChange change)
{
    if (image.isNull())
        return;
    if (image.format() != kPanelImageFormat)
        image = image.convertToFormat(kPanelImageFormat);
    const int rowBytes = 3 * image.width();
    for (int y = 0; y < image.height(); ++y) {
        uchar *row = image.scanLine(y);
        for (int i = 0; i < rowBytes; ++i)
            row[i] = static_cast<uchar>(change(row[i]));
    }
}

// One band piece from its four corners; a piece whose corners enclose no area gives an empty
// region, which addBand skips.
QRegion quadRegion(QPoint a, QPoint b, QPoint c, QPoint d)
{
    return QRegion(QPolygon({a, b, c, d}), Qt::OddEvenFill);
}

// Adds the pieces of the band between `inside` and `outside` to the lit or the shaded region. A piece
// whose outer side runs more rightwards than downwards lies on the top or the left of the outline.
void addBand(PanelBevelRegions &regions, const QList<QPoint> &inside, const QList<QPoint> &outside,
             PanelBevel cut)
{
    // A band with no bevel cut adds nothing to either region.
    if (cut == PanelBevel::None)
        return;
    const bool raised = cut == PanelBevel::Raised;
    // If the two outlines differ in length only the shorter count is used, so neither list is
    // indexed past its end.
    const qsizetype n = std::min(inside.size(), outside.size());
    for (qsizetype i = 0; i < n; ++i) {
        // The last piece wraps to index 0, closing the ring.
        const qsizetype j = i + 1 < n ? i + 1 : 0;
        const QRegion piece = quadRegion(inside[i], outside[i], outside[j], inside[j]);
        if (piece.isEmpty())
            continue;
        const int dx = outside[j].x() - outside[i].x();
        const int dy = outside[j].y() - outside[i].y();
        // Example: an outer side from (10,0) to (30,2) has dx 20 and dy 2, so it is top-left; one
        // from (30,2) to (32,40) has dx 2 and dy 38 and is not. On a raised cut top-left pieces go
        // to lit, on a lowered cut to shaded.
        const bool topLeft = dx > dy;
        QRegion &target = topLeft == raised ? regions.lit : regions.shaded;
        target += piece;
    }
}

// Center offsets by half the size difference, going negative when the picture is larger. Tile
// draws from (0,0) through one more row and column than fit whole, so the right and bottom edges
// are covered; it needs a non-zero picture size. Stretch scales the picture to the whole window.
void drawSkin(QPainter &p, const QImage &picture, PanelSkinMode mode, QSize window)
{
    const int sw = picture.width(), sh = picture.height();
    switch (mode) {
    case PanelSkinMode::Center:
        p.drawImage(QPoint((window.width() - sw) / 2, (window.height() - sh) / 2), picture);
        return;
    case PanelSkinMode::Tile:
        for (int r = 0; r <= window.height() / sh; ++r)
            for (int c = 0; c <= window.width() / sw; ++c)
                p.drawImage(QPoint(c * sw, r * sh), picture);
        return;
    case PanelSkinMode::Stretch:
        p.drawImage(QRect(QPoint(0, 0), window), picture);
        return;
    }
}

// The rounding used for every position computed in long double in this file, so lines, boxes and
// origins round alike.
int rounded(Real v)
{
    return roundHalfEven(v);
}

// One piece of text with its unturned top-left corner at (x, y), turned counter-clockwise by `angle`.
void drawTurnedText(QPainter &p, QPoint at, const QString &text, const QFont &font, const QColor &color,
                    bool underlined, int angle)
{
    // An empty piece draws nothing.
    if (text.isEmpty())
        return;
    QFont f = font;
    f.setUnderline(underlined);
    p.save();
    p.setFont(f);
    p.setPen(color);
    p.setBackgroundMode(Qt::TransparentMode);
    // Translating before rotating makes the turn pivot on the piece's own top-left corner. Qt's
    // rotate turns clockwise on screen, so the angle is negated and divided by ten: 900 becomes
    // -90 degrees.
    p.translate(at);
    p.rotate(-angle / 10.0);
    // Drawing at the ascent puts the top of the text, not its baseline, at the turned origin.
    p.drawText(QPointF(0, QFontMetricsF(f).ascent()), text);
    p.restore();
}

// Widths of the caption's segments as they are measured for its placement: a doubled "&" counts as
// one "&", a single "&" counts nothing.
QStringList measuredSegments(QString rest)
{
    // Example: "a&&b&c" gives "a&", "b" and "c", and "x&" gives just "x". A marked character stays
    // at the start of the following segment, so its width still counts.
    QStringList segments;
    while (!rest.isEmpty()) {
        const qsizetype p = rest.indexOf(QLatin1Char('&'));
        if (p < 0) {
            segments << rest;
            break;
        }
        // The first & starts a doubled pair exactly when the first && is found at the same index.
        if (p == rest.indexOf(QLatin1String("&&"))) {
            segments << rest.left(p + 1);
            rest = rest.mid(p + 2);
        } else {
            segments << rest.left(p);
            rest = rest.mid(p + 1);
        }
    }
    return segments;
}

} // namespace

// Lowers each channel of the resolved colour by 32, stopping at 0.
std::int32_t darkenPanelColor(std::int64_t color)
{
    return shifted(color, -32);
}

// Raises each channel of the resolved colour by 32, stopping at 255.
std::int32_t lightenPanelColor(std::int64_t color)
{
    return shifted(color, 32);
}

// Mixes k steps of n from c1 toward c2, channel by channel, with integer division that truncates
// toward zero. Red from 0 to 255 with n 4 and k 1 gives 63, and k equal to n gives c2's channel
// exactly. With n zero, c1 is returned as given, without resolving.
std::int64_t blendPanelColor(std::int64_t c1, std::int64_t c2, int n, int k)
{
    if (n == 0)
        return c1;
    const std::int32_t a = resolved(c1), b = resolved(c2);
    auto one = [&](int shift) {
        const int from = channel(a, shift);
        return from + (channel(b, shift) - from) * k / n;
    };
    return rgbValue(one(0), one(8), one(16));
}

void darkenPixels(QImage &image, int amount)
{
    // Each byte drops by amount and stops at 0; with amount 64 a byte of 40 becomes 0 and a byte
    // of 200 becomes 136.
    changeBytes(image, [amount](int v) { return v < amount ? 0 : v - amount; });
}

void lightenPixels(QImage &image, int amount)
{
    // Each byte rises by amount and stops at 255; comparing against 255 - amount keeps the sum
    // inside the byte range.
    changeBytes(image, [amount](int v) { return v > 255 - amount ? 255 : v + amount; });
}

// Moves every face byte semiPercent per cent of the way toward the background byte at the same
// place: face 200, background 100 and 45 % give 155. Only the overlap of the two sizes changes,
// and a null image on either side leaves the face as it was.
void blendWithBackground(QImage &face, const QImage &background, int semiPercent)
{
    if (face.isNull() || background.isNull())
        return;
    if (face.format() != kPanelImageFormat)
        face = face.convertToFormat(kPanelImageFormat);
    semiPercent = std::clamp(semiPercent, 0, 100);
    const QImage back = panelImage(background);
    const int rowBytes = 3 * std::min(face.width(), back.width());
    const int rows = std::min(face.height(), back.height());
    for (int y = 0; y < rows; ++y) {
        uchar *f = face.scanLine(y);
        const uchar *b = back.constScanLine(y);
        for (int i = 0; i < rowBytes; ++i)
            f[i] = static_cast<uchar>(f[i] + (b[i] - f[i]) * semiPercent / 100);
    }
}

// Builds the parallel lines that sweep a gradient across the window. The step direction is (sin g,
// cos g), so angle 0 steps downwards. extent is the window's span along that direction, and each
// line runs diagonal long in the perpendicular direction (-cos g, sin g) so it crosses the whole
// window.
PanelGradientLines panelGradientLines(QSize window, int gradientAngle)
{
    const Real w = window.width(), h = window.height();
    const Real g = radians(gradientAngle);
    const Real cs = std::cos(g), sn = std::sin(g);
    const Real extent = std::fabs(w * sn) + std::fabs(h * cs);
    const Real diagonal = std::sqrt(w * w + h * h);

    PanelGradientLines result;
    result.penWidth = std::max(rounded(extent / 96), 3);
    result.steps = rounded(extent / result.penWidth);

    // The corner that comes first in the gradient's direction.
    Real x0 = 0, y0 = 0;
    // Each branch puts the start on the line through the corner that comes first along the step,
    // perpendicular to it, at the end from which the lines run in (-cos g, sin g). At angle 0 that
    // is (w, 0), and the lines run leftwards from y 0, 3, 6 and so on.
    if (cs >= 0 && sn >= 0) {
        x0 = w * (1 - sn * sn);
        y0 = -w * sn * cs;
    } else if (cs < 0 && sn >= 0) {
        x0 = h * sn * cs;
        y0 = h * (1 - sn * sn);
    } else if (cs < 0) {
        x0 = w * sn * sn;
        y0 = h + w * sn * cs;
    } else {
        x0 = w - h * sn * cs;
        y0 = h * (1 - cs * cs);
    }
    const Real p = result.penWidth;
    // Line k starts k pen widths further along the step direction.
    for (int k = 0; k <= result.steps; ++k) {
        const Real x = x0 + k * p * sn, y = y0 + k * p * cs;
        result.lines.append(
            QLine(rounded(x), rounded(y), rounded(x - diagonal * cs), rounded(y + diagonal * sn)));
    }
    return result;
}

void drawPanelGradient(QImage &image, std::int64_t start, std::int64_t end, int gradientAngle,
                       const QRegion *clip)
{
    if (image.isNull())
        return;
    const std::int32_t a = resolved(start), b = resolved(end);
    const PanelGradientLines g = panelGradientLines(image.size(), gradientAngle);
    QPainter p(&image);
    // With a clip, only that region is repainted over a gradient already in the image.
    if (clip)
        p.setClipRegion(*clip);
    // Two pixels wider than the spacing: the rounded ends put turned neighbours up to one and a half
    // pixels further apart than the spacing, which would leave the fill showing between them. Each line
    // is drawn over the previous one's overlap, so every band keeps the spacing's width.
    for (int k = 0; k <= g.steps; ++k) {
        // Line k takes step k of steps between the two resolved colours, so the first line is the
        // start colour and the last the end colour.
        p.setPen(
            QPen(boardColor(blendPanelColor(a, b, g.steps, k)), g.penWidth + 2, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(g.lines[k]);
    }
}

// Returns an empty skin for a null or zero-height picture. Otherwise it keeps the picture in the
// panel format, with copies lightened and darkened by 64 per byte for the lit and shaded bevel
// bands.
PanelSkin makePanelSkin(const QImage &picture)
{
    PanelSkin skin;
    if (picture.isNull() || picture.height() == 0)
        return skin;
    skin.picture = panelImage(picture);
    skin.light = skin.picture.copy();
    skin.dark = skin.picture.copy();
    lightenPixels(skin.light, 64);
    darkenPixels(skin.dark, 64);
    return skin;
}

// The inner cut shades the band between the inner edge and the border, and the outer cut the band
// between the bevel edge and the outer edge. Pieces from both bands collect in the same two
// regions.
PanelBevelRegions panelBevelRegions(const PanelOutline &outline, PanelBevel inner, PanelBevel outer)
{
    PanelBevelRegions regions;
    addBand(regions, outline.edges.inner, outline.edges.border, inner);
    addBand(regions, outline.edges.bevel, outline.edges.outer, outer);
    return regions;
}

// Splits the caption into drawable pieces. A doubled & becomes one literal & joined to the text
// before it, and a single & underlines the one character after it: "Save &As" gives "Save " plain,
// "A" underlined and "s" plain. A trailing single & underlines a space, and a high surrogate is
// kept with the next code unit so a character outside the basic plane is underlined whole.
QList<PanelCaptionPiece> panelCaptionPieces(const QString &caption)
{
    QList<PanelCaptionPiece> pieces;
    QString rest = caption;
    while (!rest.isEmpty()) {
        const qsizetype p = rest.indexOf(QLatin1Char('&'));
        if (p < 0) {
            pieces.append({rest, false});
            break;
        }
        if (p == rest.indexOf(QLatin1String("&&"))) {
            pieces.append({rest.left(p + 1), false});
            rest = rest.mid(p + 2);
            continue;
        }
        if (p > 0)
            pieces.append({rest.left(p), false});
        rest = rest.mid(p + 1);
        if (rest.isEmpty())
            rest = QStringLiteral(" ");
        const qsizetype marked = rest.size() > 1 && rest.at(0).isHighSurrogate() ? 2 : 1;
        pieces.append({rest.left(marked), true});
        rest = rest.mid(marked);
    }
    return pieces;
}

void drawPanelFace(QImage &image, const PanelShape &shape, const PanelOutline &outline, const PanelLook &look)
{
    if (image.isNull())
        return;
    const QSize window = outline.window;
    const PanelBevelRegions bands = panelBevelRegions(outline, shape.bevelInner, shape.bevelOuter);
    // A skin is used only when it holds pictures and the window has an area; otherwise a flat or
    // gradient face is drawn.
    const bool skinned = !look.skin.isEmpty() && window.width() != 0 && window.height() != 0;
    // The whole picture goes down first, then the light and dark copies over it, each clipped to
    // its band.
    if (skinned) {
        QPainter p(&image);
        drawSkin(p, look.skin.picture, look.skinMode, window);
        p.setClipRegion(bands.lit);
        drawSkin(p, look.skin.light, look.skinMode, window);
        p.setClipRegion(bands.shaded);
        drawSkin(p, look.skin.dark, look.skinMode, window);
    } else if (resolved(look.color) == resolved(look.color1)) {
        QPainter p(&image);
        p.setClipRegion(bands.lit);
        p.fillRect(image.rect(), boardColor(lightenPanelColor(look.color)));
        p.setClipRegion(bands.shaded);
        p.fillRect(image.rect(), boardColor(darkenPanelColor(look.color)));
    } else {
        // A gradient across the whole face, then lighter and darker versions of the same gradient
        // clipped to the lit and shaded bands.
        drawPanelGradient(image, look.color, look.color1, look.gradientAngle);
        drawPanelGradient(image, lightenPanelColor(look.color), lightenPanelColor(look.color1),
                          look.gradientAngle, &bands.lit);
        drawPanelGradient(image, darkenPanelColor(look.color), darkenPanelColor(look.color1),
                          look.gradientAngle, &bands.shaded);
    }
    // A transparent caption is drawn here, before paintPanel's blend, so it fades with the face;
    // otherwise paintPanel draws it afterwards.
    if (look.captionTransparent)
        drawPanelCaption(image, shape, outline, look);
}

void drawPanelCaption(QImage &image, const PanelShape &shape, const PanelOutline &outline,
                      const PanelLook &look)
{
    if (image.isNull() || look.caption.isEmpty())
        return;
    // A disabled caption uses the lightened panel colour whatever fontColor says; kColorNone
    // yields an invalid colour, and then nothing is drawn.
    const QColor textColor = [&] {
        if (!look.enabled)
            return boardColor(lightenPanelColor(look.color));
        if (look.fontColor == kColorNone)
            return QColor();
        return boardColor(look.fontColor);
    }();
    if (!textColor.isValid())
        return;

    // Aligned captions keep clear of the border and of each bevel that is present, plus a further
    // 4 pixels applied below.
    const int inset = shape.borderWidth + (shape.bevelOuter != PanelBevel::None ? shape.bevelWidth : 0) +
                      (shape.bevelInner != PanelBevel::None ? shape.bevelWidthInner : 0);
    const QFontMetricsF metrics(look.font);
    Real tw = 0, th = 0;
    // The width is the sum of the measured segments. The height is one font line once any segment
    // has text, so a caption made only of single & marks measures zero tall.
    for (const QString &segment : measuredSegments(look.caption)) {
        tw += metrics.horizontalAdvance(segment);
        if (th <= 0 && !segment.isEmpty())
            th = metrics.height();
    }

    // The box of the turned text and the text's origin inside it.
    const Real t = radians(look.captionFixed ? look.captionAngle - shape.angle : look.captionAngle);
    const Real st = std::sin(t), ct = std::cos(t);
    // The bounding box of the turned text. Example: tw 100 and th 20 at 30 degrees give 97 x 67.
    const int boxW = rounded(std::fabs(ct) * tw + std::fabs(st) * th);
    const int boxH = rounded(std::fabs(st) * tw + std::fabs(ct) * th);
    int ox = 0, oy = 0;
    // Finds the unturned top-left corner inside that box, by quadrant. At 0 degrees it is (0, 0).
    // At 30 degrees with tw 100 it is (0, 50), because text rising to the right puts its start 50
    // pixels down the left side.
    if (st > 0 && ct > 0) {
        oy = rounded(std::fabs(st) * tw);
    } else if (st > 0) {
        ox = rounded(std::fabs(ct) * tw);
        oy = boxH;
    } else if (ct > 0) {
        ox = rounded(std::fabs(st) * th);
    } else {
        ox = boxW;
        oy = rounded(std::fabs(ct) * th);
    }

    // A fixed caption aligns within the panel's own size, a free one within the outline's window.
    const int frameW = look.captionFixed ? shape.width : outline.window.width();
    const int frameH = look.captionFixed ? shape.height : outline.window.height();
    // None on either axis keeps the stored captionLeft or captionTop.
    int bx = look.captionLeft, by = look.captionTop;
    switch (look.captionHAlign) {
    case PanelCaptionHAlign::Center:
        // Centring ignores the inset; Right and Left keep the inset plus 4 pixels.
        bx = (frameW - boxW) / 2;
        break;
    case PanelCaptionHAlign::Right:
        bx = frameW - inset - boxW - 4;
        break;
    case PanelCaptionHAlign::Left:
        bx = inset + 4;
        break;
    case PanelCaptionHAlign::None:
        break;
    }
    switch (look.captionVAlign) {
    case PanelCaptionVAlign::Center:
        by = (frameH - boxH) / 2;
        break;
    case PanelCaptionVAlign::Top:
        by = inset + 4;
        break;
    case PanelCaptionVAlign::Bottom:
        by = frameH - inset - boxH - 4;
        break;
    case PanelCaptionVAlign::None:
        break;
    }
    QPoint origin(bx + ox, by + oy);
    if (look.captionFixed) {
        // From the unturned panel into the window, rounded term by term.
        const Real a = radians(shape.angle), ca = std::cos(a), sa = std::sin(a);
        const Real x = origin.x(), y = origin.y(), pw = shape.width, ph = shape.height;
        // The origin is turned about the panel's centre by shape.angle, and the panel's centre is
        // then moved to the window's centre. At angle 0 this just shifts the origin by half the
        // difference between window and panel sizes.
        origin = QPoint(
            outline.window.width() / 2 + rounded(ca * x + sa * y) - rounded(ca * pw / 2 + sa * ph / 2),
            outline.window.height() / 2 + rounded(-sa * x + ca * y) - rounded(-sa * pw / 2 + ca * ph / 2));
    }

    // One drawing of the whole caption, shifted diagonally by offset pixels.
    struct Pass
    {
        int offset;
        QColor color;
    };
    const QColor lighter = boardColor(lightenPanelColor(look.color));
    const QColor darker = boardColor(darkenPanelColor(look.color));
    QList<Pass> passes;
    // Embossed lays a light copy up-left and a dark one down-right, and Pressed swaps them. The
    // text itself is appended last, so it is drawn on top and unshifted.
    switch (look.caption3d) {
    case PanelCaption3d::Simple:
        break;
    case PanelCaption3d::Embossed:
        passes = {{-1, lighter}, {1, darker}};
        break;
    case PanelCaption3d::Pressed:
        passes = {{-1, darker}, {1, lighter}};
        break;
    }
    passes.append({0, textColor});

    // The text turns by the caption's own angle; the cursor follows the turned baseline.
    const Real r = radians(look.captionAngle);
    const QList<PanelCaptionPiece> pieces = panelCaptionPieces(look.caption);
    QPainter p(&image);
    for (const Pass &pass : passes) {
        // Every pass restarts at the origin and walks the same pieces, so all passes stay in step.
        QPoint cursor = origin;
        for (const PanelCaptionPiece &piece : pieces) {
            drawTurnedText(p, cursor + QPoint(pass.offset, pass.offset), piece.text, look.font, pass.color,
                           piece.underlined, look.captionAngle);
            const Real w = metrics.horizontalAdvance(piece.text);
            // The cursor moves by the piece's width along the turned baseline. y falls as the
            // angle grows because screen y points down: at 900 tenths a 50-pixel piece moves the
            // cursor about 50 pixels up.
            cursor += QPoint(rounded(std::cos(r) * w), rounded(std::sin(r) * -w));
        }
    }
}

QImage paintPanel(const PanelShape &shape, const PanelOutline &outline, const PanelLook &look,
                  const QImage &background, PanelPaintPath path)
{
    // A background with no area gives a null image.
    if (background.width() == 0 || background.height() == 0)
        return {};
    QImage work;
    // On the short path at 100 % or more, the face is painted straight onto a copy of the
    // background and no blend runs.
    if (path == PanelPaintPath::Short && look.semiPercent >= 100) {
        work = panelImage(background).copy();
        drawPanelFace(work, shape, outline, look);
    } else {
        // Otherwise the face is painted over the panel colour and then moved semiPercent per cent
        // toward the background; at 0 no blend runs.
        work = QImage(background.size(), kPanelImageFormat);
        work.fill(boardColor(look.color));
        drawPanelFace(work, shape, outline, look);
        if (look.semiPercent > 0)
            blendWithBackground(work, background, look.semiPercent);
    }
    // A caption that is not transparent goes on after the blend, at full strength.
    if (!look.captionTransparent)
        drawPanelCaption(work, shape, outline, look);
    return work;
}

} // namespace qlkb::paint
