/*
 * Prepares a marquee text for painting with the painting library's effect text. set measures the
 * text and keeps it as one image, or cuts it into pieces when that image would be too large. Each
 * piece renders its own characters plus some neighbouring context, so shadows and blur meet across
 * cuts, and owns one span of the whole width. paint draws only the pieces whose span is visible,
 * clipping each to that span, renders an image on its first use and keeps at most CachedPieces
 * images. set must run before paint.
 */
#include "marquee_text.h"

#include "element_text.h"

#include "paint/color.h"

#include <QFontMetricsF>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace qlkb::board {

namespace {

QColor mix(const QColor &a, const QColor &b, double t)
{
    // A linear blend per channel, alpha included, rounded; e.g. channels 0 and 255 at t 0.5 give
    // 128.
    t = std::clamp(t, 0.0, 1.0);
    const auto channel = [t](int x, int y) { return static_cast<int>(std::lround(x + (y - x) * t)); };
    return QColor(channel(a.red(), b.red()), channel(a.green(), b.green()), channel(a.blue(), b.blue()),
                  channel(a.alpha(), b.alpha()));
}

bool gradientAlongTheText(const paint::TextEffect &e)
{
    // Styles 0, 1 and 4 run across the text, so each piece needs its own share of the gradient;
    // the vertical styles look the same in every piece.
    return e.gradual && (e.gradualStyle == 0 || e.gradualStyle == 1 || e.gradualStyle == 4);
}

} // namespace

void MarqueeText::set(const QString &text, const ElementFont &font)
{
    m_text = text;
    m_qfont = toQFont(font.font);
    m_colour = paint::boardColor(font.font.color);
    m_effect = toPaintEffect(font);
    m_pieces.clear();
    m_size = paint::effectTextSize(text, m_qfont, m_effect);
    if (text.isEmpty())
        return;
    // The text stays one image only if both sides are within MaxWholeSide and the area is within
    // WholeImagePixels.
    if (m_size.width() <= MaxWholeSide && m_size.height() <= MaxWholeSide &&
        qint64(m_size.width()) * m_size.height() <= WholeImagePixels) {
        Piece whole;
        whole.last = whole.renderLast = static_cast<int>(text.size());
        whole.ownRight = m_size.width();
        m_pieces.append(whole);
        return;
    }
    // Pieces cannot be turned as one: a text this long scrolls level.
    m_effect.angle = 0;
    // Remeasured because the angle changes the image size.
    m_size = paint::effectTextSize(text, m_qfont, m_effect);
    cutIntoPieces();
}

void MarqueeText::cutIntoPieces()
{
    const QFontMetricsF metrics(m_qfont);
    const double lineHeight = std::max(1.0, metrics.height());
    // Pieces get a width that keeps their area near PiecePixels for this line height, but never
    // less than 1024 or more than 4096 pixels of text.
    const double ownWidth = std::clamp(double(PiecePixels) / lineHeight, 1024.0, 4096.0);
    // Blur, spray and shadow reach less than a line height beyond the glyphs.
    const double context = std::ceil(lineHeight);
    const int n = static_cast<int>(m_text.size());

    // Estimated x of every character boundary, from single-character advances: enough to choose cuts.
    QList<double> x(n + 1, 0.0);
    QList<bool> boundary(n + 1, true);
    for (int i = 0; i < n;) {
        // A surrogate pair is measured as one character. Its middle index is marked as no boundary
        // and shares the x of its start, so no cut or context edge falls inside the pair.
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
    QList<int> cuts{0};
    for (int i = 1; i < n; ++i) {
        // A cut goes at the first boundary at least ownWidth past the previous cut, so pieces are
        // about ownWidth wide and the last is often shorter.
        if (boundary[i] && x[i] - x[cuts.last()] >= ownWidth)
            cuts.append(i);
    }
    // A gradient from the centre is two gradients; the centre is a cut, with no context across it.
    int centre = -1;
    if (m_effect.gradual && m_effect.gradualStyle == 4) {
        // x is non-decreasing, so lower_bound finds the first index at or past half the full
        // width.
        centre = static_cast<int>(std::lower_bound(x.begin(), x.end(), x[n] / 2) - x.begin());
        while (centre < n && !boundary[centre])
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
    const int shadowX = m_effect.shadow ? std::clamp(m_effect.shadowOffsetX, -20, 20) : 0;
    // E.g. an image 60 wide for a 40-pixel advance, with shadow X -4, gives (60-40-4)/2 + 4 = 12.
    const int textLeft =
        (paint::effectTextSize(sample, m_qfont, m_effect).width() -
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
        // Context grows outwards until it covers at least context pixels and ends on a boundary,
        // except across the centre cut.
        if (piece.first != centre) {
            while (piece.renderFirst > 0 &&
                   (!boundary[piece.renderFirst] || x[piece.first] - x[piece.renderFirst] < context))
                --piece.renderFirst;
        }
        piece.renderLast = piece.last;
        if (piece.last != centre) {
            while (piece.renderLast < n &&
                   (!boundary[piece.renderLast] || x[piece.renderLast] - x[piece.last] < context))
                ++piece.renderLast;
        }
        // Shaped advances from one rendered start to the next keep neighbouring pieces in register.
        piece.renderFirst = std::max(piece.renderFirst, previousRenderFirst);
        // renderLeft is the shaped advance from the text start to this piece's rendered start,
        // summed piece by piece. The max above keeps renderFirst from moving backwards, so each
        // added segment is non-negative.
        renderLeft += metrics.horizontalAdvance(
            m_text.mid(previousRenderFirst, piece.renderFirst - previousRenderFirst));
        previousRenderFirst = piece.renderFirst;
        piece.textLeft = renderLeft;
        piece.renderLeft = static_cast<int>(std::lround(renderLeft));
        // ownLeft is where the piece's own first character lands in marquee coordinates: the image
        // left, plus the glyph offset inside the image, plus the advance of the left context.
        piece.ownLeft = k == 0 ? 0
                               : piece.renderLeft + textLeft +
                                     static_cast<int>(std::lround(metrics.horizontalAdvance(
                                         m_text.mid(piece.renderFirst, piece.first - piece.renderFirst))));
        // The previous piece ends exactly where this one starts, so the spans tile the width with
        // no gap or overlap.
        if (k > 0)
            m_pieces.last().ownRight = piece.ownLeft;
        m_pieces.append(piece);
    }
    // The last span reaches the full measured width, effect margins included.
    m_pieces.last().ownRight = m_size.width();
}

paint::TextEffect MarqueeText::pieceEffect(const Piece &piece) const
{
    paint::TextEffect e = m_effect;
    // Whole text and vertical gradients keep the effect unchanged.
    if (isWhole() || !gradientAlongTheText(e))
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
            // In style 4 the left half runs from end at 0 to start at the centre, and the right
            // half runs back to end. E.g. with total 1000, a left-half piece from 250 to 500 gets
            // the halfway colour on its left and start on its right.
            return leftHalf ? mix(end, start, at / (total / 2)) : mix(start, end, at / (total / 2) - 1);
        default:
            return mix(start, end, at / total);
        }
    };
    // The centre cut keeps each piece within one half, so the midpoint of its span decides which
    // half.
    const bool leftHalf = (piece.ownLeft + piece.ownRight) / 2 < total / 2;
    e.gradualStart = colourAt(left, leftHalf);
    e.gradualEnd = colourAt(right, leftHalf);
    // The piece's two colours are then spread left to right across its own image.
    e.gradualStyle = 0;
    return e;
}

const QImage &MarqueeText::imageOf(Piece &piece)
{
    if (piece.image.isNull()) {
        piece.image =
            paint::renderEffectText(m_text.mid(piece.renderFirst, piece.renderLast - piece.renderFirst),
                                    m_qfont, m_colour, pieceEffect(piece));
    }
    // Every use, new or cached, takes a fresh stamp from m_uses for the eviction in paint.
    piece.lastUse = ++m_uses;
    return piece.image;
}

qint64 MarqueeText::cachedPixels() const
{
    qint64 pixels = 0;
    // Dropped pieces hold null images and add zero.
    for (const Piece &piece : m_pieces)
        pixels += qint64(piece.image.width()) * piece.image.height();
    return pixels;
}

void MarqueeText::paint(QPainter &painter, QPoint origin, const QRect &visible)
{
    const int width = m_size.width();
    // Split text is mirrored here by reflecting each piece's span and image position about the
    // full width; a whole image is placed as it is.
    const bool mirrored = m_effect.horzMirror && !isWhole();
    const int from = visible.left() - origin.x();
    const int to = visible.right() + 1 - origin.x();
    for (Piece &piece : m_pieces) {
        const int ownLeft = mirrored ? width - piece.ownRight : piece.ownLeft;
        const int ownRight = mirrored ? width - piece.ownLeft : piece.ownRight;
        // from and to are the visible columns in marquee coordinates; pieces wholly outside them
        // are skipped and not rendered.
        if (ownRight <= from || ownLeft >= to)
            continue;
        const QImage &image = imageOf(piece);
        const int left = mirrored ? width - (piece.renderLeft + image.width()) : piece.renderLeft;
        painter.save();
        const QRect own(origin.x() + ownLeft, visible.top(), ownRight - ownLeft, visible.height());
        // Clipping to the own span keeps the context on either side of an image from drawing over
        // its neighbours; IntersectClip also keeps any clip the caller set.
        painter.setClipRect(own & visible, Qt::IntersectClip);
        painter.drawImage(origin + QPoint(left, 0), image);
        painter.restore();
    }
    // Pieces out of view are dropped, the least recently drawn first.
    QList<Piece *> held;
    for (Piece &piece : m_pieces) {
        if (!piece.image.isNull())
            held.append(&piece);
    }
    std::sort(held.begin(), held.end(),
              [](const Piece *a, const Piece *b) { return a->lastUse < b->lastUse; });
    // Pieces drawn in this call carry the newest stamps, so they are kept as long as no more than
    // CachedPieces were drawn.
    for (qsizetype i = 0; i + CachedPieces < held.size(); ++i)
        held[i]->image = QImage();
}

} // namespace qlkb::board
