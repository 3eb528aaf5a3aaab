#pragma once

// What the screens take from the board's settings (QLBillboard.ini as loaded by the board core).

#include "screens/BoardGeometry.h"
#include "screens/ProcessColumns.h"
#include "screens/RowColouring.h"
#include "screens/ScreenController.h"

#include <board/board_settings.h>

namespace qlkb::board::screens {

RotationSettings rotationSettings(const BoardSettings &settings);
ColouringSettings colouringSettings(const BoardSettings &settings);
ProcessColumnLook processColumnLook(const BoardSettings &settings);
// The grid rectangle (Grid_Left, Grid_top, Grid_width, Grid_Height), at least MinGridSide each way.
QRect gridRect(const BoardSettings &settings);

} // namespace qlkb::board::screens
