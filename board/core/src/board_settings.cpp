#include "board_core/board_settings.h"

#include "settings/ini_file.h"

#include <algorithm>
#include <climits>
#include <cstddef>
#include <functional>
#include <initializer_list>
#include <vector>

namespace qlkb::board {

QString placedElementName(PlacedElement element)
{
    switch (element) {
    case PlacedElement::Title1:
        return QStringLiteral("title1");
    case PlacedElement::Title2:
        return QStringLiteral("title2");
    case PlacedElement::Title3:
        return QStringLiteral("title3");
    case PlacedElement::Title4:
        return QStringLiteral("title4");
    case PlacedElement::Logo:
        return QStringLiteral("logo");
    case PlacedElement::Marquee:
        return QStringLiteral("Marquee");
    case PlacedElement::PageInfo:
        return QStringLiteral("PageInfo");
    }
    return {};
}

namespace {

const QString kSystem = QStringLiteral("system");

// Pixel coordinates and sizes: what a screen can hold.
constexpr qint32 kMinCoord = -32768;
constexpr qint32 kMaxCoord = 32767;
constexpr qint32 kAny = INT_MIN; // no lower bound
constexpr qint32 kAnyMax = INT_MAX;

// Where a key's value lives in BoardSettings: a data member (&BoardSettings::gridLeft) or one of the
// accessors below.
template <typename T> using Field = std::function<T &(BoardSettings &)>;

// One key of the file. Exactly one of integer, boolean and text is set.
struct Key
{
    QString section = kSystem;
    QString name; // as read; names compare without regard to case
    Field<qint32> integer = {};
    Field<bool> boolean = {};
    Field<QString> text = {};
    qint32 min = kAny; // integers: the range a read value is pulled into
    qint32 max = kAnyMax;
    QString writtenName = {};    // spelling the settings dialog writes, when it differs
    QString writtenSection = {}; // likewise for the section
    bool written = true;         // false: read only, never written by the board
};

// The keys in file order.
using Catalogue = std::vector<Key>;

// Fields that are part of a member: an element of an array, a value of the totals panel, a coordinate of
// a placed element.
template <typename T, std::size_t N>
Field<T> element(std::array<T, N> BoardSettings::*array, std::size_t index)
{
    return [array, index](BoardSettings &s) -> T & { return (s.*array)[index]; };
}

Field<qint32> totalsPanel(qint32 TotalsPanelSettings::*member)
{
    return [member](BoardSettings &s) -> qint32 & { return s.totalsPanel.*member; };
}

Field<qint32> leftOf(PlacedElement placed)
{
    return [at = static_cast<std::size_t>(placed)](BoardSettings &s) -> qint32 & {
        return s.positions[at].rx();
    };
}

Field<qint32> topOf(PlacedElement placed)
{
    return [at = static_cast<std::size_t>(placed)](BoardSettings &s) -> qint32 & {
        return s.positions[at].ry();
    };
}

Catalogue buildCatalogue()
{
    Catalogue c;
    const auto add = [&c](std::initializer_list<Key> keys) { c.insert(c.end(), keys); };

    // Grid rectangle and look
    add({
        {.name = "Grid_Left",
         .integer = &BoardSettings::gridLeft,
         .min = kMinCoord,
         .max = kMaxCoord,
         .writtenName = "grid_left"},
        {.name = "Grid_top", .integer = &BoardSettings::gridTop, .min = kMinCoord, .max = kMaxCoord},
        {.name = "Grid_width", .integer = &BoardSettings::gridWidth, .min = 1, .max = kMaxCoord},
        {.name = "Grid_Height", .integer = &BoardSettings::gridHeight, .min = 1, .max = kMaxCoord},
        {.name = "grid_rowHeight", .integer = &BoardSettings::gridRowHeight, .min = 1, .max = kMaxCoord},
        {.name = "grid_headerHeight",
         .integer = &BoardSettings::gridHeaderHeight,
         .min = 1,
         .max = kMaxCoord},
        {.name = "grid_rowCnt", .integer = &BoardSettings::gridRowCount, .min = 1, .max = 10000},
        {.name = "GridHeaderColor", .integer = &BoardSettings::gridHeaderColor},
        {.name = "EvenColor", .integer = &BoardSettings::evenColor},
        {.name = "OddColor", .integer = &BoardSettings::oddColor},
        {.name = "GridTransparent", .boolean = &BoardSettings::gridTransparent},
        {.name = "boolean_index",
         .integer = &BoardSettings::booleanIndex,
         .min = 0,
         .max = ProcessPictureCount - 1,
         .writtenName = "Boolean_index"},
        {.name = "ShowPageInfo", .boolean = &BoardSettings::showPageInfo},
    });

    // Element positions and sizes
    for (int i = 0; i < PlacedElementCount; ++i) {
        const auto placed = static_cast<PlacedElement>(i);
        const QString name = placedElementName(placed);
        add({
            {.name = name + "_left", .integer = leftOf(placed), .min = kMinCoord, .max = kMaxCoord},
            {.name = name + "_top", .integer = topOf(placed), .min = kMinCoord, .max = kMaxCoord},
        });
    }
    add({
        {.name = "logo_width", .integer = &BoardSettings::logoWidth, .min = 0, .max = kMaxCoord},
        {.name = "logo_Height", .integer = &BoardSettings::logoHeight, .min = 0, .max = kMaxCoord},
    });

    // Titles, clock, screens and rotation
    for (std::size_t i = 0; i < 3; ++i)
        add({{.name = QStringLiteral("title%1").arg(i + 1), .text = element(&BoardSettings::titles, i)}});
    add({
        {.name = "DateTimeformat", .text = &BoardSettings::dateTimeFormat, .writtenName = "DateTimeFormat"},
        {.name = "Show", .text = &BoardSettings::show},
        {.name = "refresh_inteval", .integer = &BoardSettings::refreshSeconds, .min = 1, .max = 86400},
        {.name = "BarPen", .boolean = &BoardSettings::barPen},
        {.name = "cbb_SwitchMethod", .integer = &BoardSettings::switchMethod},
    });

    // Marquee
    add({
        {.name = "MarqueeWidth", .integer = &BoardSettings::marqueeWidth, .min = 0, .max = kMaxCoord},
        {.name = "MarqueeHeight", .integer = &BoardSettings::marqueeHeight, .min = 0, .max = kMaxCoord},
        {.name = "MarqueeStep", .integer = &BoardSettings::marqueeStep, .min = 1, .max = 1000},
        {.name = "MarqueeDelay", .integer = &BoardSettings::marqueeDelay, .min = 5, .max = 100},
        {.name = "MarqueeMode", .integer = &BoardSettings::marqueeMode, .min = 0, .max = 2},
    });

    // Row colouring and sort order
    add({
        {.name = "ConditionField", .integer = &BoardSettings::conditionField},
        {.name = "condition_direction", .integer = &BoardSettings::conditionDirection},
    });
    for (std::size_t i = 0; i < 4; ++i) {
        add({
            {.name = QStringLiteral("con%1_i").arg(i + 1),
             .integer = element(&BoardSettings::intThresholds, i)},
            {.name = QStringLiteral("con%1_s").arg(i + 1),
             .text = element(&BoardSettings::textThresholds, i)},
            {.name = QStringLiteral("color%1").arg(i + 1),
             .integer = element(&BoardSettings::thresholdColors, i)},
        });
    }
    add({
        {.name = "SortField", .integer = &BoardSettings::sortField},
        {.name = "Asec", .boolean = &BoardSettings::ascending},
    });

    // Background
    add({
        {.name = "panel_color1", .integer = &BoardSettings::panelColor1},
        {.name = "panel_color2", .integer = &BoardSettings::panelColor2},
        {.name = "ColorStyle", .integer = &BoardSettings::colorStyle},
        {.section = "BK", .name = "ImageStyle", .integer = &BoardSettings::imageStyle},
    });

    // Chart screens
    add({
        {.name = "titlefontname", .text = &BoardSettings::chartTitleFontName, .writtenSection = "SYSTEM"},
        {.name = "titlefontsize",
         .integer = &BoardSettings::chartTitleFontSize,
         .min = MinFontSize,
         .max = MaxFontSize,
         .writtenSection = "SYSTEM"},
        {.name = "titlefontColor",
         .integer = &BoardSettings::chartTitleFontColor,
         .writtenSection = "SYSTEM"},
        {.name = "View3D", .boolean = &BoardSettings::view3D},
        {.name = "View3DWalls", .boolean = &BoardSettings::view3DWalls},
        {.name = "StartColor", .integer = &BoardSettings::chartStartColor},
        {.name = "EndColor", .integer = &BoardSettings::chartEndColor},
        {.name = "direction", .integer = &BoardSettings::chartDirection},
    });

    // Totals screen
    for (std::size_t i = 0; i < 3; ++i)
        add({{.name = QStringLiteral("Circle1Color%1").arg(i + 1),
              .integer = element(&BoardSettings::gaugeColors, i)}});
    for (std::size_t i = 0; i < 3; ++i)
        add({{.name = QStringLiteral("Circle2Color%1").arg(i + 1),
              .integer = element(&BoardSettings::qualityGaugeColors, i)}});
    add({
        {.name = "Cp1FontName", .text = &BoardSettings::gaugeFontName, .written = false},
        {.name = "Cp1FontSize",
         .integer = &BoardSettings::gaugeFontSize,
         .min = MinFontSize,
         .max = MaxFontSize,
         .written = false},
        {.name = "Cp1FontColor", .integer = &BoardSettings::gaugeFontColor, .written = false},
        {.name = "png_w",
         .integer = totalsPanel(&TotalsPanelSettings::iconWidth),
         .min = 0,
         .max = kMaxCoord},
        {.name = "png_h",
         .integer = totalsPanel(&TotalsPanelSettings::iconHeight),
         .min = 0,
         .max = kMaxCoord},
        {.name = "png1Top",
         .integer = totalsPanel(&TotalsPanelSettings::orderedIconTop),
         .min = kMinCoord,
         .max = kMaxCoord},
        {.name = "png3Top",
         .integer = totalsPanel(&TotalsPanelSettings::doneIconTop),
         .min = kMinCoord,
         .max = kMaxCoord,
         .writtenName = "png3top"},
        {.name = "num_w",
         .integer = totalsPanel(&TotalsPanelSettings::numberWidth),
         .min = 0,
         .max = kMaxCoord},
        {.name = "num_h",
         .integer = totalsPanel(&TotalsPanelSettings::numberHeight),
         .min = 0,
         .max = kMaxCoord},
    });

    // Process columns
    add({{.name = "gx_bmp_color", .integer = &BoardSettings::processColumnStyle}});
    for (std::size_t i = 0; i < ProcessStepCount; ++i) {
        add({
            {.name = QStringLiteral("Color_boolean_%1").arg(i + 1),
             .integer = element(&BoardSettings::processBarColors, i)},
            {.name = QStringLiteral("cbb_imgIndex%1").arg(i + 1),
             .integer = element(&BoardSettings::processDoneImages, i),
             .min = 0,
             .max = ProcessPictureCount - 1},
        });
    }

    // Order editor and settings dialog
    add({
        {.name = "cb_EditShowOnlyshowed", .boolean = &BoardSettings::editorShowOnlyShown},
        {.name = "cb_AutoHeight", .boolean = &BoardSettings::editorAutoHeight},
        {.name = "cb_ShowOnlyshowed", .boolean = &BoardSettings::dialogShowOnlyShown},
    });

    add({{.section = "Hotkey", .name = "SwitchMonitor", .text = &BoardSettings::switchMonitorHotkey}});
    return c;
}

const Catalogue &catalogue()
{
    static const Catalogue c = buildCatalogue();
    return c;
}

QString writtenName(const Key &key)
{
    return key.writtenName.isEmpty() ? key.name : key.writtenName;
}

QString writtenSection(const Key &key)
{
    return key.writtenSection.isEmpty() ? key.section : key.writtenSection;
}

} // namespace

BoardSettings loadBoardSettings(const settings::IniFile &ini)
{
    BoardSettings s;
    for (const Key &key : catalogue()) {
        if (key.integer) {
            qint32 &field = key.integer(s);
            field = std::clamp(ini.readInteger(key.section, key.name, field), key.min, key.max);
        } else if (key.boolean) {
            bool &field = key.boolean(s);
            field = ini.readBool(key.section, key.name, field);
        } else {
            QString &field = key.text(s);
            field = ini.readString(key.section, key.name, field);
        }
    }
    s.gaugeFontStyle = fontStyleFromText(ini.readString(kSystem, u"Cp1FontStyle", QString()));
    s.gridFont = readPrefixedFont(ini, u"Grid", u"ShowGrid");
    s.gridHeaderFont = readPrefixedFont(ini, u"GridHeader", u"cxStyle_header");
    return s;
}

void saveBoardSettings(settings::IniFile &ini, const BoardSettings &values)
{
    BoardSettings s = values; // the catalogue's accessors take a mutable object
    settings::IniFile::Batch batch(ini);
    for (const Key &key : catalogue()) {
        if (!key.written)
            continue;
        if (key.integer)
            ini.writeInteger(writtenSection(key), writtenName(key), key.integer(s));
        else if (key.boolean)
            ini.writeBool(writtenSection(key), writtenName(key), key.boolean(s));
        else
            ini.writeString(writtenSection(key), writtenName(key), key.text(s));
    }
    writePrefixedFont(ini, u"Grid", u"ShowGrid", s.gridFont);
    writePrefixedFont(ini, u"GridHeader", u"cxStyle_header", s.gridHeaderFont);
    batch.commit();
}

} // namespace qlkb::board
