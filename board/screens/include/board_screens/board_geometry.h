#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

#include "board_core/board_settings.h"

namespace qlkb::board::screens {

// The totals panel settings are part of the board settings; the geometry below takes them as they are.
using board::TotalsPanelSettings;

// Pulls a board element back onto the screen: a left outside 0..screen width moves to 310; a top outside
// 0..screen height, or strictly inside the grid's vertical span, moves to 10.
QPoint clampLabelPos(QPoint pos, QSize screen, const QRect &grid);

// The grid rectangle as the board uses it: width and height at least kMinGridSide.
inline constexpr int kMinGridSide = 50;
QRect clampGridRect(const QRect &grid);

// Seconds per rotation step: at least 1, at most one day.
int clampRefreshSeconds(int seconds);

// Where the totals panel's parts sit, in panel coordinates.
struct TotalsPanelLayout
{
    QRect gauge;
    QRect orderedIcon;
    QRect orderedNumber;
    QRect doneIcon;
    QRect doneNumber;
};

// The gauge sits centred in the left two fifths of the panel (seven tenths of the panel height, at most the
// width of those two fifths), icons and numbers in the right three fifths (integer division truncating
// toward zero). Negative sizes count as 0.
TotalsPanelLayout totalsPanelLayout(QSize panel, const TotalsPanelSettings &settings);

} // namespace qlkb::board::screens
