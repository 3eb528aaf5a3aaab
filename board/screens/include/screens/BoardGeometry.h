#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

namespace qlkb::board::screens {

// Pulls a board element back onto the screen: a left outside 0..screen width moves to 310; a top outside
// 0..screen height, or strictly inside the grid's vertical span, moves to 10.
QPoint clampLabelPos(QPoint pos, QSize screen, const QRect &grid);

// The grid rectangle as the board uses it: width and height at least MinGridSide.
inline constexpr int MinGridSide = 50;
QRect clampGridRect(const QRect &grid);

// Seconds per rotation step: at least 1, at most one day.
int clampRefreshSeconds(int seconds);

// Totals panel settings (png_w, png_h, png1Top, png3Top, num_w, num_h).
struct TotalsPanelSettings
{
    int iconWidth = 100;
    int iconHeight = 100;
    int orderedIconTop = 100;
    int doneIconTop = 300;
    int numberWidth = 250;
    int numberHeight = 129;
};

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
