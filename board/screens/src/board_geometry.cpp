#include "board_screens/board_geometry.h"

#include <algorithm>

namespace qlkb::board::screens {

QPoint clampLabelPos(QPoint pos, QSize screen, const QRect &grid)
{
    if (pos.x() < 0 || pos.x() > screen.width())
        pos.setX(310);
    if (pos.y() < 0 || pos.y() > screen.height())
        pos.setY(10);
    else if (pos.y() > grid.top() && pos.y() < grid.top() + grid.height())
        pos.setY(10);
    return pos;
}

QRect clampGridRect(const QRect &grid)
{
    return QRect(grid.left(), grid.top(), std::max(grid.width(), kMinGridSide),
                 std::max(grid.height(), kMinGridSide));
}

int clampRefreshSeconds(int seconds)
{
    return std::clamp(seconds, 1, 24 * 60 * 60);
}

TotalsPanelLayout totalsPanelLayout(QSize panel, const TotalsPanelSettings &s)
{
    // Sizes beyond any screen are cut so that the arithmetic below cannot overflow.
    static constexpr int kMaxSide = 100000;
    const auto side = [](int v) { return std::clamp(v, 0, kMaxSide); };
    const int w = side(panel.width());
    const int h = side(panel.height());
    const int iconW = side(s.iconWidth);
    const int iconH = side(s.iconHeight);
    const int numW = side(s.numberWidth);
    const int numH = side(s.numberHeight);

    TotalsPanelLayout layout;
    // Seven tenths of the panel height, but never wider than the left two fifths: a gauge cut at the
    // panel's edge would hide part of the ring.
    const int gaugeSide = std::min(h * 7 / 10, w * 2 / 5);
    layout.gauge = QRect((w * 2 / 5 - gaugeSide) / 2, (h - gaugeSide) / 2, gaugeSide, gaugeSide);

    const int iconLeft = (w * 3 / 5 - iconW - numW) / 2 + w * 2 / 5;
    layout.orderedIcon = QRect(iconLeft, s.orderedIconTop, iconW, iconH);
    layout.doneIcon = QRect(iconLeft, s.doneIconTop, iconW, iconH);
    const int numLeft = iconLeft + iconW;
    layout.orderedNumber = QRect(numLeft, s.orderedIconTop + (iconH - numH) / 2, numW, numH);
    layout.doneNumber = QRect(numLeft, s.doneIconTop + (iconH - numH) / 2, numW, numH);
    return layout;
}

} // namespace qlkb::board::screens
