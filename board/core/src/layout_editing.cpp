/*
 * Helpers for moving and resizing board elements while the layout is edited. stepElement applies
 * one key step to an element's box. keepOnBoard limits a dragged position so part of the element
 * stays on the board. LayoutEditState records the cursor and top-left corner at the press, and
 * dragTo turns a later cursor position into a new top-left for that same element, so press must
 * come before dragTo.
 */
#include "board_core/layout_editing.h"

#include <algorithm>

namespace qlkb::board {

bool hasFont(LayoutElement element)
{
    switch (element) {
    case LayoutElement::Title1:
    case LayoutElement::Title2:
    case LayoutElement::Title3:
    case LayoutElement::Clock:
    case LayoutElement::PageInfo:
    case LayoutElement::Marquee:
        return true;
    case LayoutElement::None:
    case LayoutElement::Logo:
        break;
    }
    return false;
}

// Returns nullopt when nothing is selected, or for a size step on an element without a font. Moves
// clamp so the left and top edges stay at or past kLayoutMinLeft and kLayoutMinTop, and the right
// and bottom edges stay within the board.
std::optional<ElementBox> stepElement(LayoutElement element, LayoutKey key, const ElementBox &box,
                                      QSize board)
{
    if (element == LayoutElement::None)
        return std::nullopt;
    ElementBox next = box;
    QRect &g = next.geometry;
    switch (key) {
    case LayoutKey::Left:
        g.moveLeft(std::max(g.left() - kLayoutStep, kLayoutMinLeft));
        break;
    case LayoutKey::Right:
        g.moveLeft(std::min(g.left() + kLayoutStep, board.width() - g.width()));
        break;
    case LayoutKey::Up:
        g.moveTop(std::max(g.top() - kLayoutStep, kLayoutMinTop));
        break;
    case LayoutKey::Down:
        g.moveTop(std::min(g.top() + kLayoutStep, board.height() - g.height()));
        break;
    case LayoutKey::Smaller:
        if (!hasFont(element))
            return std::nullopt;
        next.fontSize = std::max(box.fontSize - kFontSizeStep, kStepMinFontSize);
        break;
    case LayoutKey::Larger:
        if (!hasFont(element))
            return std::nullopt;
        // Larger never lowers a size already above kStepMaxFontSize; Smaller always steps down to
        // at least kStepMinFontSize.
        if (box.fontSize < kStepMaxFontSize)
            next.fontSize = std::min(box.fontSize + kFontSizeStep, kStepMaxFontSize);
        break;
    }
    return next;
}

namespace {

// One axis of keepOnBoard: start `at`, length `length`, board length `board`.
int keepOnAxis(int at, int length, int board)
{
    // The element may leave the board, but at least kKeepOnBoard of it (or all of it, if shorter)
    // stays on. If it is longer than the board it may start before 0, e.g. length 150 on a board
    // of 100 gives a low bound of -50.
    const int low = std::min(0, board - length);
    const int high = std::max(low, board - std::min(kKeepOnBoard, length));
    return std::clamp(at, low, high);
}

} // namespace

QPoint keepOnBoard(QPoint topLeft, QSize size, QSize board)
{
    return {keepOnAxis(topLeft.x(), std::max(size.width(), 0), board.width()),
            keepOnAxis(topLeft.y(), std::max(size.height(), 0), board.height())};
}

void LayoutEditState::clear()
{
    m_selected = LayoutElement::None;
    m_pressed = LayoutElement::None;
}

void LayoutEditState::press(LayoutElement element, QPoint cursor, QPoint topLeft)
{
    m_pressed = element;
    m_pressCursor = cursor;
    m_pressTopLeft = topLeft;
}

std::optional<QPoint> LayoutEditState::dragTo(LayoutElement element, QPoint cursor, QSize size,
                                              QSize board) const
{
    if (element == LayoutElement::None || element != m_pressed)
        return std::nullopt;
    // The cursor's offset since the press is added to the top-left at the press, then kept on the
    // board.
    return keepOnBoard(m_pressTopLeft + (cursor - m_pressCursor), size, board);
}

} // namespace qlkb::board
