#pragma once
// The board's settings in QLBillboard.ini: sections "system", "BK", "Hotkey", "Grid" and "GridHeader".
// (The font sections of the text elements are read and written by font_store.h.)
//
// Every field starts at the value the board uses when its key is missing. loadBoardSettings() reads every
// key with that default and pulls values that would break the board into their range (see the key table
// in board_settings.cpp); indexes whose out-of-range values have a meaning of their own (ConditionField,
// SortField, ColorStyle, ImageStyle, direction, cbb_SwitchMethod) are kept as stored.

#include "board_core/stored_font.h"

#include <QPoint>
#include <QString>
#include <array>

namespace qlkb::settings {
class IniFile;
}

namespace qlkb::board {

// Text elements whose position is stored as Name + "_left" / Name + "_top".
enum class PlacedElement { Title1, Title2, Title3, Title4, Logo, Marquee, PageInfo };
inline constexpr int PlacedElementCount = 7;
QString placedElementName(PlacedElement element);

inline constexpr int ProcessStepCount = 9;
// Pictures in the board's process image list; stored picture indexes (cbb_imgIndexN, boolean_index) lie in
// 0..ProcessPictureCount - 1.
inline constexpr int ProcessPictureCount = 18;

// Totals panel icons and numbers (png_w, png_h, png1Top, png3Top, num_w, num_h).
struct TotalsPanelSettings
{
    int iconWidth = 100;
    int iconHeight = 100;
    int orderedIconTop = 100;
    int doneIconTop = 300;
    int numberWidth = 250;
    int numberHeight = 129;

    bool operator==(const TotalsPanelSettings &) const = default;
};

struct BoardSettings
{
    // Grid rectangle and look
    int gridLeft = 80;
    int gridTop = 200;
    int gridWidth = 1200;
    int gridHeight = 800;
    int gridRowHeight = 40;
    int gridHeaderHeight = 40;
    int gridRowCount = 8; // rows per order page, at least 1
    qint32 gridHeaderColor = 0xFFFF00;
    qint32 evenColor = 0xFFFFFF;
    qint32 oddColor = 0xFFFFFF;
    bool gridTransparent = true;
    int booleanIndex = 0;
    bool showPageInfo = true;

    // Element positions (index = PlacedElement) and logo size
    std::array<QPoint, PlacedElementCount> positions{QPoint(100, 100), QPoint(100, 100), QPoint(100, 100),
                                                     QPoint(100, 100), QPoint(100, 100), QPoint(100, 100),
                                                     QPoint(100, 100)};
    int logoWidth = 100;
    int logoHeight = 100;

    // Titles, clock, screens and rotation
    std::array<QString, 3> titles;
    QString dateTimeFormat; // as stored; the board trims it
    QString show = QStringLiteral("111111");
    int refreshSeconds = 5;
    bool barPen = true;
    int switchMethod = 1;

    // Marquee
    int marqueeWidth = 200;
    int marqueeHeight = 200;
    int marqueeStep = 1;
    int marqueeDelay = 100; // milliseconds, 5..100
    int marqueeMode = 0;    // 0 still, 1 right to left, 2 left to right

    // Row colouring and sort order
    int conditionField = 0;
    int conditionDirection = 0;
    std::array<int, 4> intThresholds{5, 10, 20, 30};
    std::array<QString, 4> textThresholds;
    std::array<qint32, 4> thresholdColors{255, 0xFF0000, 0x8000, 0x8000};
    int sortField = 0;
    bool ascending = true;

    // Background
    qint32 panelColor1 = 15780518;
    qint32 panelColor2 = 15780518;
    int colorStyle = 5;
    int imageStyle = 3; // [BK]

    // Chart screens
    QString chartTitleFontName = QStringLiteral("宋体");
    int chartTitleFontSize = 32;
    qint32 chartTitleFontColor = 0;
    bool view3D = true;
    bool view3DWalls = true;
    qint32 chartStartColor = 0xFFFFFF;
    qint32 chartEndColor = 0xFF0000;
    int chartDirection = 0;

    // Totals screen
    std::array<qint32, 3> gaugeColors{100, 100, 100};
    std::array<qint32, 3> qualityGaugeColors{100, 100, 100}; // Circle2Color1..3, kept for the quality gauge
    QString gaugeFontName;
    int gaugeFontSize = 44;
    qint32 gaugeFontColor = 0;
    FontStyle gaugeFontStyle;
    TotalsPanelSettings totalsPanel;

    // Process columns
    int processColumnStyle = 1; // 0 images, other values progress bars
    std::array<qint32, ProcessStepCount> processBarColors{0x8000, 0x8000, 0x8000, 0x8000, 0x8000,
                                                          0x8000, 0x8000, 0x8000, 0x8000};
    std::array<int, ProcessStepCount> processDoneImages{1, 1, 1, 1, 1, 1, 1, 1, 1};

    // Order editor and settings dialog
    bool editorShowOnlyShown = true;
    bool editorAutoHeight = false;
    bool dialogShowOnlyShown = true;

    // [Hotkey]
    QString switchMonitorHotkey = QStringLiteral("F10");

    // [Grid] and [GridHeader]
    StoredFont gridFont;
    StoredFont gridHeaderFont;

    bool operator==(const BoardSettings &) const = default;
};

BoardSettings loadBoardSettings(const settings::IniFile &ini);

// Writes every key that the settings dialog writes, in one go (the file holds all or none of them).
// Throws settings::IniWriteError.
void saveBoardSettings(settings::IniFile &ini, const BoardSettings &values);

} // namespace qlkb::board
