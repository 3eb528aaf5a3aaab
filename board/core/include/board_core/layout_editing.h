#pragma once
// Adjust mode without widgets: which element is selected, where a drag or Ctrl+arrow puts an element and
// how far Ctrl+F11 / Ctrl+F12 change its font size. The board window applies the results to its widgets.

#include <QPoint>
#include <QRect>
#include <QSize>

#include <optional>

namespace qlkb::board {

// The board's element numbers; None is the board background, which selects nothing.
enum class LayoutElement {
    None = 0,
    Title1 = 1,
    Title2 = 2,
    Title3 = 3,
    Clock = 4,
    PageInfo = 5,
    Marquee = 7,
    Logo = 8
};

// Text elements carry a font: they are highlighted when selected and sized by Ctrl+F11 / Ctrl+F12.
bool hasFont(LayoutElement element);

// The keys of adjust mode, each held with Ctrl.
enum class LayoutKey { Left, Right, Up, Down, Smaller, Larger };

inline constexpr int kLayoutStep = 2;        // pixels per Ctrl+arrow
inline constexpr int kLayoutMinLeft = 6;     // Ctrl+Left stops here
inline constexpr int kLayoutMinTop = 10;     // Ctrl+Up stops here
inline constexpr int kFontSizeStep = 4;      // points per Ctrl+F11 / Ctrl+F12
inline constexpr int kStepMinFontSize = 16;  // Ctrl+F11 stops here
inline constexpr int kStepMaxFontSize = 400; // Ctrl+F12 stops here
inline constexpr int kKeepOnBoard = 20;      // pixels of a dragged element that stay on the board each way

struct ElementBox
{
    QRect geometry;   // within the board window
    int fontSize = 0; // points; ignored for the logo

    bool operator==(const ElementBox &) const = default;
};

// The element after `key` on a board of size `board`; nullopt when the key means nothing for it (no
// element, the font keys on the logo). Ctrl+Left and Ctrl+Up stop at kLayoutMinLeft / kLayoutMinTop (and
// pull an element lying beyond them there), Ctrl+Right and Ctrl+Down at the board's right and bottom edge
// (left or top negative for an element larger than the board). Ctrl+F11 stops at kStepMinFontSize,
// Ctrl+F12 at kStepMaxFontSize; a font already larger than that keeps its size on Ctrl+F12.
std::optional<ElementBox> stepElement(LayoutElement element, LayoutKey key, const ElementBox &box,
                                      QSize board);

// The top-left nearest to `topLeft` at which an element of `size` stays on a board of size `board`: its
// left and top not below 0 (unless the element is larger than the board, which may then go up to its
// surplus to the left and up), and kKeepOnBoard pixels of it (all of it when smaller) inside the right and
// bottom edge. Such a place also survives the settings load, which moves elements found off the board.
QPoint keepOnBoard(QPoint topLeft, QSize size, QSize board);

// The selection and the drag of adjust mode.
class LayoutEditState
{
public:
    LayoutElement selected() const { return m_selected; }
    void select(LayoutElement element) { m_selected = element; }
    // Nothing selected, no drag: every switch of adjust mode.
    void clear();

    // A left-button press on `element` whose top-left is `topLeft`; `cursor` in screen pixels.
    void press(LayoutElement element, QPoint cursor, QPoint topLeft);
    // Where the pressed element goes with the cursor at `cursor`: its place at the press moved by the
    // whole cursor travel since, kept on the board. nullopt unless `element` is the pressed one.
    std::optional<QPoint> dragTo(LayoutElement element, QPoint cursor, QSize size, QSize board) const;
    void release() { m_pressed = LayoutElement::None; }
    LayoutElement pressed() const { return m_pressed; }

private:
    LayoutElement m_selected = LayoutElement::None;
    LayoutElement m_pressed = LayoutElement::None;
    QPoint m_pressCursor;
    QPoint m_pressTopLeft;
};

} // namespace qlkb::board
