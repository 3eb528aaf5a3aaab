#pragma once

// The screens' part of a settings load: everything the grid rectangle shows that QLBillboard.ini, grid.ini,
// ChartGridBack.bmp and the totals icons decide.

#include "board_screens/board_data_source.h"
#include "board_ui/board_screens.h"

#include "board_core/board_settings.h"

#include <QString>

namespace qlkb::board::screens {

// Files of the board folder the screens read.
inline constexpr char16_t kGridLayoutFile[] = u"grid.ini";
inline constexpr char16_t kGridBackgroundFile[] = u"ChartGridBack.bmp";
inline constexpr char16_t kOrderedIconFile[] = u"总订单数量.png";
inline constexpr char16_t kDoneIconFile[] = u"合格数量.png";

// Applies the settings to the screens: geometry, grid look and columns (the board's columns, then grid.ini
// when it exists in `folder`), row colouring, process columns, the totals panel and the chart.
// ChartGridBack.bmp becomes the grid's background when GridTransparent is on, and the chart's whenever it
// exists. A missing or unreadable file leaves what is shown; a load never stops half-way. GUI thread.
void applyScreenSettings(BoardScreens &screens, const BoardSettings &settings, const QString &folder);

// Asks the server for the field captions and puts them on the grid's columns when they come; a failure
// leaves the captions as they are and is told to `failed` (statement, error) when given.
void loadFieldCaptions(BoardScreens &screens, BoardDataSource &source,
                       std::function<void(const QString &, const QString &)> failed = {});

// Writes the grid's columns (order, widths, visibility) to grid.ini in `folder`, whole. Returns an empty
// text on success, else what failed.
QString saveGridLayout(const BoardScreens &screens, const QString &folder);

} // namespace qlkb::board::screens
