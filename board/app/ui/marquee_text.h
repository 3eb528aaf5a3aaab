#pragma once
// The marquee's text with its font and effect, drawn from cached images of bounded size. A short text is
// one image; a long one (a message of thousands of characters in a big font) is cut into pieces of a few
// thousand pixels at character boundaries, rendered when they come into view and dropped when they leave,
// so the memory stays bounded however long the message is. Thread: UI thread.

#include "board/element_font.h"
#include "paint/effect_text.h"

#include <QColor>
#include <QFont>

#include <QImage>
#include <QList>
#include <QSize>
#include <QString>

class QPainter;

namespace qlkb::board {

class MarqueeText
{
public:
    // A text whose image has at most this many pixels, and sides of at most MaxWholeSide, is cached whole.
    static constexpr qint64 WholeImagePixels = 4ll * 1024 * 1024;
    static constexpr int MaxWholeSide = 16384;
    // Pixels of one piece's own part; its rendered image adds some context on both sides.
    static constexpr qint64 PiecePixels = 1024ll * 1024;
    static constexpr int CachedPieces = 3;

    void set(const QString &text, const ElementFont &font);
    // The whole text with its effect; what scrolls.
    QSize size() const { return m_size; }
    bool isWhole() const { return m_pieces.size() <= 1; }
    int pieceCount() const { return static_cast<int>(m_pieces.size()); }
    // Pixels held by the cached images.
    qint64 cachedPixels() const;

    // Draws the text with its top-left corner at `origin` (painter coordinates); only the part inside
    // `visible` is drawn, and only the pieces it touches are rendered.
    void paint(QPainter &painter, QPoint origin, const QRect &visible);

private:
    struct Piece
    {
        int first = 0; // own characters [first, last)
        int last = 0;
        int ownLeft = 0; // own pixels [ownLeft, ownRight) in the whole text's image, unmirrored
        int ownRight = 0;
        int renderFirst = 0; // characters rendered, with context on both sides
        int renderLast = 0;
        int renderLeft = 0;  // where the rendered substring's image starts, unmirrored
        double textLeft = 0; // x of character renderFirst in the whole text
        QImage image;        // null until in view
        quint64 lastUse = 0;
    };

    void cutIntoPieces();
    const QImage &imageOf(Piece &piece);
    paint::TextEffect pieceEffect(const Piece &piece) const;

    QString m_text;
    QFont m_qfont;
    QColor m_colour;
    paint::TextEffect m_effect;
    QSize m_size;
    double m_textAdvance = 0; // width of the whole text without its effect
    QList<Piece> m_pieces;
    quint64 m_uses = 0;
};

} // namespace qlkb::board
