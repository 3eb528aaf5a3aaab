#include "board_ui/marquee_text.h"

#include "board_ui/element_text.h"

#include "board_paint/color.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPolygonF>
#include <QtMath>
#include <algorithm>
#include <cmath>

namespace qlkb::board {

namespace {

QColor mix(const QColor &a, const QColor &b, double t)
{
    t = std::clamp(t, 0.0, 1.0);
    const auto channel = [t](int x, int y) { return static_cast<int>(std::lround(x + (y - x) * t)); };
    return QColor(channel(a.red(), b.red()), channel(a.green(), b.green()), channel(a.blue(), b.blue()),
                  channel(a.alpha(), b.alpha()));
}

bool gradientAlongTheText(const paint::TextEffect &e)
{
    return e.gradual && (e.gradualStyle == 0 || e.gradualStyle == 1 || e.gradualStyle == 4);
}

constexpr int kMaxShadowOffset = 20;

// Device pixels per painter pixel of the images. The effect keeps a shadow within kMaxShadowOffset pixels
// of its glyphs; a shadow further off than that in device pixels would move closer, so such a text is
// rendered at the highest ratio that keeps it where it belongs (and scaled up by the painter).
qreal imageRatioFor(qreal pixelRatio, const StoredTextEffect &e)
{
    qreal ratio = pixelRatio > 0 ? pixelRatio : 1.0;
    if (e.shadow && ratio > 1) {
        const int offset =
            std::max(std::abs(std::clamp(e.shadowOffsetX, -kMaxShadowOffset, kMaxShadowOffset)),
                     std::abs(std::clamp(e.shadowOffsetY, -kMaxShadowOffset, kMaxShadowOffset)));
        if (offset * ratio > kMaxShadowOffset)
            ratio = std::max(1.0, qreal(kMaxShadowOffset) / offset);
    }
    return ratio;
}

QFont scaledFont(QFont font, qreal ratio)
{
    if (ratio != 1)
        font.setPointSizeF(font.pointSizeF() * ratio);
    return font;
}

// The pixel sizes of the effect at `ratio`; the rest grows with the font. A texture picture is scaled
// with them unless it is stretched over the text anyway or would grow beyond `maxTexturePixels`, where
// it keeps its pixels (and shows finer).
paint::TextEffect scaledEffect(paint::TextEffect e, qreal ratio, qint64 maxTexturePixels)
{
    if (ratio == 1)
        return e;
    const auto scaled = [ratio](int pixels) {
        return static_cast<int>(std::lround(std::clamp(pixels, -kMaxShadowOffset, kMaxShadowOffset) * ratio));
    };
    e.shadowOffsetX = scaled(e.shadowOffsetX);
    e.shadowOffsetY = scaled(e.shadowOffsetY);
    const QSize texture = e.texturePicture.size() * ratio;
    if (e.texture && !e.texturePicture.isNull() && e.textureMode != 1 &&
        qint64(texture.width()) * texture.height() <= maxTexturePixels)
        e.texturePicture = e.texturePicture.scaled(texture, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return e;
}

// The turn of the effect: about the centre of the level image, into the centre of the turned one.
QTransform turnOf(int angle, QSize level, QSize turned)
{
    QTransform turn;
    angle = std::clamp(angle, -360, 360);
    if (angle % 360 == 0)
        return turn;
    turn.translate(turned.width() / 2.0, turned.height() / 2.0);
    turn.rotate(-angle);
    turn.translate(-level.width() / 2.0, -level.height() / 2.0);
    return turn;
}

// The length of a piece's own part whose image, turned by `angle`, has about `pixels` pixels: a part w
// long and h high turns into a box of (w c + h s) x (w s + h c) = cs w² + h w + cs h².
double pieceLength(double pixels, double height, int angle)
{
    const double turn = qDegreesToRadians(double(angle));
    const double cs = std::abs(std::cos(turn) * std::sin(turn));
    if (cs < 1e-6)
        return pixels / height;
    return (-height + std::sqrt(height * height - 4 * cs * (cs * height * height - pixels))) / (2 * cs);
}

} // namespace

void MarqueeText::set(const QString &text, const ElementFont &font, qreal pixelRatio)
{
    m_text = text;
    m_pixelRatio = pixelRatio > 0 ? pixelRatio : 1.0;
    m_imageRatio = imageRatioFor(m_pixelRatio, font.effect);
    m_qfont = scaledFont(toQFont(font.font), m_imageRatio);
    m_colour = paint::boardColor(font.font.color);
    m_effect = scaledEffect(toPaintEffect(font), m_imageRatio, kWholeImagePixels);
    m_pieces.clear();
    m_whole = true;
    m_imageSize = paint::effectTextSize(text, m_qfont, m_effect);
    m_size = QSize(static_cast<int>(std::ceil(m_imageSize.width() / m_imageRatio)),
                   static_cast<int>(std::ceil(m_imageSize.height() / m_imageRatio)));
    if (text.isEmpty())
        return;
    if (m_imageSize.width() <= kMaxWholeSide && m_imageSize.height() <= kMaxWholeSide &&
        qint64(m_imageSize.width()) * m_imageSize.height() <= kWholeImagePixels) {
        Piece whole;
        whole.last = whole.renderLast = static_cast<int>(text.size());
        whole.bounds = QRect(QPoint(0, 0), m_imageSize);
        m_pieces.append(whole);
        return;
    }
    paint::TextEffect level = m_effect;
    level.angle = 0;
    m_levelSize = paint::effectTextSize(text, m_qfont, level);
    m_turn = turnOf(m_effect.angle, m_levelSize, m_imageSize);
    m_whole = false;
    cutIntoPieces();
}

void MarqueeText::cutIntoPieces()
{
    const QFontMetricsF metrics(m_qfont);
    const double lineHeight = std::max(1.0, metrics.height());
    const double ownWidth = std::clamp(
        pieceLength(double(kPiecePixels), std::max(1, m_levelSize.height()), m_effect.angle), 1024.0, 4096.0);
    // Blur, spray and shadow reach less than a line height beyond the glyphs.
    const double context = std::ceil(lineHeight);
    const int n = static_cast<int>(m_text.size());

    // Estimated x of every character boundary, from single-character advances: enough to choose cuts.
    QList<double> x(n + 1, 0.0);
    QList<bool> boundary(n + 1, true);
    for (int i = 0; i < n;) {
        const int step =
            m_text.at(i).isHighSurrogate() && i + 1 < n && m_text.at(i + 1).isLowSurrogate() ? 2 : 1;
        const double advance = metrics.horizontalAdvance(m_text.mid(i, step));
        if (step == 2) {
            boundary[i + 1] = false;
            x[i + 1] = x[i];
        }
        x[i + step] = x[i] + advance;
        i += step;
    }
    // Pieces start and end only where the text may be cut: not inside a surrogate pair, and not where
    // shaping joins the characters on both sides (a ligature, a kerning pair), since a piece starting there
    // would be out of register with the text before it. In a script whose letters all join, any
    // boundary `reach` pixels beyond the wanted one does.
    const auto cutsCleanly = [&](int i) {
        if (i <= 0 || i >= n)
            return true;
        const int before = boundary[i - 1] ? i - 1 : i - 2;
        const int after = boundary[i + 1] ? i + 1 : i + 2;
        return std::abs(metrics.horizontalAdvance(m_text.mid(before, after - before)) -
                        (x[after] - x[before])) < 0.01;
    };
    const auto mayCut = [&](int i, double beyond) {
        return boundary[i] && (beyond >= context || cutsCleanly(i));
    };
    QList<int> cuts{0};
    for (int i = 1; i < n; ++i) {
        const double length = x[i] - x[cuts.last()];
        if (length >= ownWidth && mayCut(i, length - ownWidth))
            cuts.append(i);
    }
    // A gradient from the centre is two gradients; the centre is a cut, with no context across it.
    int centre = -1;
    if (m_effect.gradual && m_effect.gradualStyle == 4) {
        const int middle = static_cast<int>(std::lower_bound(x.begin(), x.end(), x[n] / 2) - x.begin());
        centre = middle;
        while (centre < n && !mayCut(centre, x[centre] - x[middle]))
            ++centre;
        if (centre > 0 && centre < n && !cuts.contains(centre)) {
            cuts.append(centre);
            std::sort(cuts.begin(), cuts.end());
        }
    }
    cuts.append(n);
    if (gradientAlongTheText(m_effect))
        m_textAdvance = metrics.horizontalAdvance(m_text);

    // Where the text starts inside a rendered image: the same for every substring in this font and effect.
    const QString sample = QStringLiteral("M");
    const int shadowX =
        m_effect.shadow ? std::clamp(m_effect.shadowOffsetX, -kMaxShadowOffset, kMaxShadowOffset) : 0;
    paint::TextEffect level = m_effect;
    level.angle = 0;
    const int textLeft =
        (paint::effectTextSize(sample, m_qfont, level).width() -
         static_cast<int>(std::ceil(metrics.horizontalAdvance(sample))) - std::abs(shadowX)) /
            2 +
        std::max(0, -shadowX);

    double renderLeft = 0;
    int previousRenderFirst = 0;
    for (qsizetype k = 0; k + 1 < cuts.size(); ++k) {
        Piece piece;
        piece.first = cuts[k];
        piece.last = cuts[k + 1];
        piece.renderFirst = piece.first;
        if (piece.first != centre) {
            while (piece.renderFirst > 0 &&
                   (x[piece.first] - x[piece.renderFirst] < context ||
                    !mayCut(piece.renderFirst, x[piece.first] - x[piece.renderFirst] - context)))
                --piece.renderFirst;
        }
        piece.renderLast = piece.last;
        if (piece.last != centre) {
            while (piece.renderLast < n &&
                   (x[piece.renderLast] - x[piece.last] < context ||
                    !mayCut(piece.renderLast, x[piece.renderLast] - x[piece.last] - context)))
                ++piece.renderLast;
        }
        // Shaped advances from one rendered start to the next keep neighbouring pieces in register.
        piece.renderFirst = std::max(piece.renderFirst, previousRenderFirst);
        renderLeft += metrics.horizontalAdvance(
            m_text.mid(previousRenderFirst, piece.renderFirst - previousRenderFirst));
        previousRenderFirst = piece.renderFirst;
        piece.textLeft = renderLeft;
        piece.renderLeft = static_cast<int>(std::lround(renderLeft));
        piece.ownLeft = k == 0 ? 0
                               : piece.renderLeft + textLeft +
                                     static_cast<int>(std::lround(metrics.horizontalAdvance(
                                         m_text.mid(piece.renderFirst, piece.first - piece.renderFirst))));
        if (k > 0)
            m_pieces.last().ownRight = piece.ownLeft;
        m_pieces.append(piece);
    }
    m_pieces.last().ownRight = m_levelSize.width();
    for (Piece &piece : m_pieces)
        piece.bounds = m_turn.mapRect(QRectF(levelColumns(piece))).toAlignedRect();
}

QRect MarqueeText::levelColumns(const Piece &piece) const
{
    const int width = m_levelSize.width();
    const int left = m_effect.horzMirror ? width - piece.ownRight : piece.ownLeft;
    const int right = m_effect.horzMirror ? width - piece.ownLeft : piece.ownRight;
    return QRect(left, 0, right - left, m_levelSize.height());
}

bool MarqueeText::touches(const Piece &piece, const QRectF &area) const
{
    if (!QRectF(piece.bounds).intersects(area))
        return false;
    if (isWhole() || m_turn.isIdentity())
        return true;
    // A turned piece's box is wider than the piece: the piece itself must reach into the area.
    return m_turn.map(QPolygonF(QRectF(levelColumns(piece)))).intersects(QPolygonF(area));
}

paint::TextEffect MarqueeText::pieceEffect(const Piece &piece) const
{
    paint::TextEffect e = m_effect;
    e.angle = 0; // pieces are turned after they are cut out
    if (!gradientAlongTheText(e))
        return e;
    // The piece's share of the gradient along the whole text, as a gradient of its own from left to right.
    const QFontMetricsF metrics(m_qfont);
    const double total = std::max(1.0, m_textAdvance);
    const double left = piece.textLeft;
    const double right =
        left + metrics.horizontalAdvance(m_text.mid(piece.renderFirst, piece.renderLast - piece.renderFirst));
    const QColor start = m_effect.gradualStart;
    const QColor end = m_effect.gradualEnd;
    const auto colourAt = [&](double at, bool leftHalf) {
        switch (m_effect.gradualStyle) {
        case 1:
            return mix(start, end, 1 - at / total);
        case 4: // start in the centre, end at both ends
            return leftHalf ? mix(end, start, at / (total / 2)) : mix(start, end, at / (total / 2) - 1);
        default:
            return mix(start, end, at / total);
        }
    };
    const bool leftHalf = (piece.ownLeft + piece.ownRight) / 2 < total / 2;
    e.gradualStart = colourAt(left, leftHalf);
    e.gradualEnd = colourAt(right, leftHalf);
    e.gradualStyle = 0;
    return e;
}

QImage MarqueeText::renderPiece(const Piece &piece) const
{
    if (isWhole())
        return paint::renderEffectText(m_text, m_qfont, m_colour, m_effect);
    const QImage rendered =
        paint::renderEffectText(m_text.mid(piece.renderFirst, piece.renderLast - piece.renderFirst), m_qfont,
                                m_colour, pieceEffect(piece));
    const QRect own = levelColumns(piece);
    const int left =
        m_effect.horzMirror ? m_levelSize.width() - (piece.renderLeft + rendered.width()) : piece.renderLeft;
    // Only the own columns: neighbouring pieces then neither overlap nor leave a gap, level or turned.
    const QImage part = rendered.copy(own.translated(-left, 0));
    if (m_turn.isIdentity())
        return part;
    // Turned as the whole text's image would be, and cut to the piece's box at whole pixels: the pixels
    // on a seam fall to one piece or the other exactly as they would within one image.
    QImage turned(piece.bounds.size(), QImage::Format_ARGB32_Premultiplied);
    turned.fill(Qt::transparent);
    QPainter painter(&turned);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    painter.translate(-piece.bounds.topLeft());
    painter.setTransform(m_turn, true);
    painter.drawImage(own.topLeft(), part);
    painter.end();
    return turned;
}

const QImage &MarqueeText::imageOf(Piece &piece)
{
    if (piece.image.isNull()) {
        piece.image = renderPiece(piece);
        piece.image.setDevicePixelRatio(m_imageRatio);
    }
    piece.lastUse = ++m_uses;
    return piece.image;
}

qint64 MarqueeText::cachedPixels() const
{
    qint64 pixels = 0;
    for (const Piece &piece : m_pieces)
        pixels += qint64(piece.image.width()) * piece.image.height();
    return pixels;
}

void MarqueeText::paint(QPainter &painter, QPoint origin, const QRect &visible)
{
    const QRectF area(QPointF(visible.topLeft() - origin) * m_imageRatio,
                      QSizeF(visible.size()) * m_imageRatio);
    painter.save();
    painter.setClipRect(visible, Qt::IntersectClip);
    qsizetype drawn = 0;
    for (Piece &piece : m_pieces) {
        if (!touches(piece, area))
            continue;
        const QImage &image = imageOf(piece);
        painter.drawImage(QPointF(origin) + QPointF(piece.bounds.topLeft()) / m_imageRatio, image);
        ++drawn;
    }
    painter.restore();
    // Pieces out of view are dropped, the least recently drawn first; those in view stay, however many a
    // wide or tall marquee shows at once, or they would be rendered again at every step.
    QList<Piece *> held;
    for (Piece &piece : m_pieces) {
        if (!piece.image.isNull())
            held.append(&piece);
    }
    std::sort(held.begin(), held.end(),
              [](const Piece *a, const Piece *b) { return a->lastUse < b->lastUse; });
    for (qsizetype i = 0; i + std::max<qsizetype>(kCachedPieces, drawn) < held.size(); ++i)
        held[i]->image = QImage();
}

} // namespace qlkb::board
