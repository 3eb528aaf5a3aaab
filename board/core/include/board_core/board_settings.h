#pragma once
// The board's settings in QLBillboard.ini: sections "system", "BK", "Hotkey", "Grid" and "GridHeader".
// (The font sections of the text elements are read and written by element_font.h.)
//
// A default-constructed BoardSettings holds the value the board uses for each missing key. Keys, defaults
// and ranges are those of the key table (setting_keys.h); loadBoardSettings() pulls values that would break
// the board into their range; indexes whose out-of-range values have a meaning of their own
// (ConditionField, SortField, ColorStyle, ImageStyle, direction, cbb_SwitchMethod) are kept as stored.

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
inline constexpr int kPlacedElementCount = 7;
QString placedElementName(PlacedElement element);

inline constexpr int kProcessStepCount = 9;
// Pictures in the board's process image list; stored picture indexes (cbb_imgIndexN, boolean_index) lie in
// 0..kProcessPictureCount - 1.
inline constexpr int kProcessPictureCount = 18;

// Totals panel icons and numbers (png_w, png_h, png1Top, png3Top, num_w, num_h), at their defaults (the
// key table takes them from here: the totals screen lays out with them before any settings load).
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

// Defaults: see settingKeys().
struct BoardSettings
{
    BoardSettings(); // every key at its default

    // Grid rectangle and look
    int gridLeft;
    int gridTop;
    int gridWidth;
    int gridHeight;
    int gridRowHeight;
    int gridHeaderHeight;
    int gridRowCount; // rows per order page, at least 1
    qint32 gridHeaderColor;
    qint32 evenColor;
    qint32 oddColor;
    bool gridTransparent;
    int booleanIndex;
    bool showPageInfo;

    // Element positions (index = PlacedElement) and logo size
    std::array<QPoint, kPlacedElementCount> positions;
    int logoWidth;
    int logoHeight;

    // Titles, clock, screens and rotation
    std::array<QString, 3> titles;
    QString dateTimeFormat; // as stored; the board trims it
    QString show;
    int refreshSeconds;
    bool barPen;
    int switchMethod;

    // Marquee
    int marqueeWidth;
    int marqueeHeight;
    int marqueeStep;
    int marqueeDelay; // milliseconds, 5..100
    int marqueeMode;  // 0 still, 1 right to left, 2 left to right

    // Row colouring and sort order
    int conditionField;
    int conditionDirection;
    std::array<int, 4> intThresholds;
    std::array<QString, 4> textThresholds;
    std::array<qint32, 4> thresholdColors;
    int sortField;
    bool ascending;

    // Background
    qint32 panelColor1;
    qint32 panelColor2;
    int colorStyle;
    int imageStyle; // [BK]

    // Chart screens
    QString chartTitleFontName;
    int chartTitleFontSize;
    qint32 chartTitleFontColor;
    bool view3D;
    bool view3DWalls;
    qint32 chartStartColor;
    qint32 chartEndColor;
    int chartDirection;

    // Totals screen
    std::array<qint32, 3> gaugeColors;
    std::array<qint32, 3> qualityGaugeColors; // Circle2Color1..3, kept for the quality gauge
    QString gaugeFontName;
    int gaugeFontSize;
    qint32 gaugeFontColor;
    FontStyle gaugeFontStyle;
    TotalsPanelSettings totalsPanel;

    // Process columns
    int processColumnStyle; // 0 images, other values progress bars
    std::array<qint32, kProcessStepCount> processBarColors;
    std::array<int, kProcessStepCount> processDoneImages;

    // Order editor and settings dialog
    bool editorShowOnlyShown;
    bool editorAutoHeight;
    bool dialogShowOnlyShown;

    // [Hotkey]
    QString switchMonitorHotkey;

    // [Grid] and [GridHeader]
    StoredFont gridFont;
    StoredFont gridHeaderFont;

    bool operator==(const BoardSettings &) const = default;
};

// What the board uses: every key of the file, missing ones at their default, pulled into their ranges.
BoardSettings loadBoardSettings(const settings::IniFile &ini);
// Every key as the file holds it, missing ones at their default, not pulled into the board's ranges (the
// background renderer judges the grid rectangle itself).
BoardSettings readStoredBoardSettings(const settings::IniFile &ini);

// Writes every key that the settings dialog writes, in one go (the file holds all or none of them).
// Throws settings::IniWriteError.
void saveBoardSettings(settings::IniFile &ini, const BoardSettings &values);

} // namespace qlkb::board
