#pragma once
// The live preview of the settings dialog: edits shown on the board at once (grid rectangle and row
// heights, logo, marquee position, titles 1-3, background colours), each remembered as the board showed
// it before its first preview, so that 取消 can put the board back as it was without reading the settings
// again. Thread: UI thread.

#include "board_core/setting_keys.h"

#include <QVariant>
#include <map>

namespace qlkb::board {

class BoardWindow;

class BoardPreview
{
public:
    explicit BoardPreview(BoardWindow &board) : m_board(board) {}

    // Shows `value` (as the key stores it) on the board. A grid width or height not more than half the
    // board window's is not shown.
    void show(Preview what, const QVariant &value);
    // Puts back what the board showed before the previews.
    void restore();

private:
    QVariant shown(Preview what) const;
    void put(Preview what, const QVariant &value);

    BoardWindow &m_board;
    std::map<Preview, QVariant> m_before;
};

} // namespace qlkb::board
