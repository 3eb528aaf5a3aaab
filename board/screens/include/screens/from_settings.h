#pragma once

// What the screens take from the board's settings (QLBillboard.ini as loaded by the board core).

#include "screens/board_geometry.h"
#include "screens/process_columns.h"
#include "screens/row_colouring.h"
#include "screens/screen_controller.h"

#include <board/board_settings.h>

namespace qlkb::board::screens {

RotationSettings rotationSettings(const BoardSettings &settings);
ColouringSettings colouringSettings(const BoardSettings &settings);
ProcessColumnLook processColumnLook(const BoardSettings &settings);
// The grid rectangle (Grid_Left, Grid_top, Grid_width, Grid_Height), at least MinGridSide each way.
QRect gridRect(const BoardSettings &settings);

} // namespace qlkb::board::screens
