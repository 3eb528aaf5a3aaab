#pragma once
// The marquee's text with its font and effect, drawn from cached images of bounded size. A short text is
// one image; a long one (a message of thousands of characters in a big font) is cut into pieces at
// character boundaries, rendered when they come into view and dropped when they leave, so the memory
// stays bounded however long the message is. A turned text's pieces are turned one by one about the
// centre of the whole text, so they lie along one turned baseline as the whole text's image would.
// The images are rendered at the device pixel ratio of the screen they are shown on; the bounds below
// count device pixels. Thread: UI thread.

#include "board_core/element_font.h"
#include "board_paint/effect_text.h"

#include <QColor>
#include <QFont>

#include <QImage>
#include <QList>
#include <QRect>
#include <QSize>
#include <QString>
#include <QTransform>

class QPainter;

namespace qlkb::board {

class MarqueeText
{
public:
    // A text whose image has at most this many pixels, and sides of at most kMaxWholeSide, is cached whole.
    static constexpr qint64 kWholeImagePixels = 4ll * 1024 * 1024;
    static constexpr int kMaxWholeSide = 16384;
    // About the pixels of one piece's image (its own part, turned with the text).
    static constexpr qint64 kPiecePixels = 1024ll * 1024;
    // Pieces kept rendered besides those in view.
    static constexpr int kCachedPieces = 3;

    // `pixelRatio` is the device pixel ratio of what the text is painted on.
    void set(const QString &text, const ElementFont &font, qreal pixelRatio = 1);
    qreal pixelRatio() const { return m_pixelRatio; }
    // The whole text with its effect, in the painter's pixels; what scrolls.
    QSize size() const { return m_size; }
    bool isWhole() const { return m_whole; }
    int pieceCount() const { return static_cast<int>(m_pieces.size()); }
    // Device pixels held by the cached images.
    qint64 cachedPixels() const;

    // Draws the text with its top-left corner at `origin` (painter coordinates); only the part inside
    // `visible` is drawn, and only the pieces it touches are rendered.
    void paint(QPainter &painter, QPoint origin, const QRect &visible);

private:
    struct Piece
    {
        int first = 0; // own characters [first, last)
        int last = 0;
        int ownLeft = 0; // own pixels [ownLeft, ownRight) in the level text's image, unmirrored
        int ownRight = 0;
        int renderFirst = 0; // characters rendered, with context on both sides
        int renderLast = 0;
        int renderLeft = 0;  // where the rendered substring's image starts, unmirrored
        double textLeft = 0; // x of character renderFirst in the whole text
        QRect bounds;        // where the image goes in the (turned) text's image
        QImage image;        // the own part only, turned; null until in view
        quint64 lastUse = 0;
    };

    void cutIntoPieces();
    QRect levelColumns(const Piece &piece) const;
    bool touches(const Piece &piece, const QRectF &area) const;
    const QImage &imageOf(Piece &piece);
    QImage renderPiece(const Piece &piece) const;
    paint::TextEffect pieceEffect(const Piece &piece) const;

    QString m_text;
    qreal m_pixelRatio = 1;
    qreal m_imageRatio = 1; // device pixels per painter pixel of the images
    QFont m_qfont;          // at m_imageRatio, as everything below
    QColor m_colour;
    paint::TextEffect m_effect;
    QSize m_size;
    QSize m_imageSize;        // the whole text, turned
    QSize m_levelSize;        // the whole text before it is turned
    QTransform m_turn;        // from the level text's image into the turned one
    double m_textAdvance = 0; // width of the whole text without its effect
    bool m_whole = true;
    QList<Piece> m_pieces;
    quint64 m_uses = 0;
};

} // namespace qlkb::board
