#pragma once

// What the screens take from the board's settings (QLBillboard.ini as loaded by the board core).

#include "board_screens/board_geometry.h"
#include "board_screens/process_columns.h"
#include "board_screens/row_colouring.h"
#include "board_screens/screen_controller.h"

#include "board_core/board_settings.h"

namespace qlkb::board::screens {

RotationSettings rotationSettings(const BoardSettings &settings);
ColouringSettings colouringSettings(const BoardSettings &settings);
ProcessColumnLook processColumnLook(const BoardSettings &settings);
// The grid rectangle (Grid_Left, Grid_top, Grid_width, Grid_Height), at least kMinGridSide each way.
QRect gridRect(const BoardSettings &settings);

} // namespace qlkb::board::screens
