/*
 * Copies the loaded board settings into the screens' own setting structs, cutting rows per page,
 * refresh seconds and grid size into their ranges on the way.
 */
#include "board_screens/from_settings.h"

#include "board_screens/paging.h"

namespace qlkb::board::screens {

RotationSettings rotationSettings(const BoardSettings &s)
{
    RotationSettings r;
    r.mask = ScreenMask(s.show);
    r.rowsPerPage = clampRowsPerPage(s.gridRowCount);
    r.sortClause = sortClause(s.sortField, s.ascending);
    // Example: a refresh of 0 becomes 1 s, and 100000 becomes 86400 s (one day).
    r.refreshSeconds = clampRefreshSeconds(s.refreshSeconds);
    return r;
}

ColouringSettings colouringSettings(const BoardSettings &s)
{
    ColouringSettings c;
    // Field and direction are copied unchecked; RowColouring colours nothing for a field outside
    // 0..9 or a direction outside 0..2.
    c.conditionField = s.conditionField;
    c.direction = s.conditionDirection;
    c.numberThresholds = s.intThresholds;
    c.textThresholds = s.textThresholds;
    c.colours = s.thresholdColors;
    return c;
}

ProcessColumnLook processColumnLook(const BoardSettings &s)
{
    ProcessColumnLook look;
    // Any non-zero style shows bars; only 0 selects image mode.
    look.asBars = s.processColumnStyle != 0;
    look.barColours = s.processBarColors;
    look.doneImages = s.processDoneImages;
    return look;
}

QRect gridRect(const BoardSettings &s)
{
    // Example: a stored width of 20 and height of 300 give a 50 by 300 grid; left and top stay as
    // stored.
    return clampGridRect(QRect(s.gridLeft, s.gridTop, s.gridWidth, s.gridHeight));
}

} // namespace qlkb::board::screens
