#include "board/board_settings.h"

#include "settings/ini_file.h"

#include <algorithm>
#include <climits>
#include <functional>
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

// One key of the file. Exactly one of the three accessors is set.
struct Key
{
    QString section;
    QString name; // as read; names compare without regard to case
    std::function<qint32 &(BoardSettings &)> integer = {};
    std::function<bool &(BoardSettings &)> boolean = {};
    std::function<QString &(BoardSettings &)> text = {};
    qint32 min = kAny; // integers: the range a read value is pulled into
    qint32 max = kAnyMax;
    QString writtenName = {};    // spelling the settings dialog writes, when it differs
    QString writtenSection = {}; // likewise for the section
    bool written = true;         // false: read only, never written by the board
};

// The keys in file order.
using Catalogue = std::vector<Key>;

#define QLKB_FIELD(member) [](BoardSettings &s) -> decltype(s.member) & { return s.member; }

Catalogue buildCatalogue()
{
    Catalogue c;
    auto integer = [&c](QString name, std::function<qint32 &(BoardSettings &)> field, qint32 min = kAny,
                        qint32 max = kAnyMax, QString writtenName = {}) {
        c.push_back({kSystem, std::move(name), std::move(field), {}, {}, min, max, std::move(writtenName)});
    };
    auto boolean = [&c](QString name, std::function<bool &(BoardSettings &)> field) {
        c.push_back({kSystem, std::move(name), {}, std::move(field)});
    };
    auto text = [&c](QString name, std::function<QString &(BoardSettings &)> field,
                     QString writtenName = {}) {
        c.push_back(
            {kSystem, std::move(name), {}, {}, std::move(field), kAny, kAnyMax, std::move(writtenName)});
    };

    // Grid rectangle and look
    integer("Grid_Left", QLKB_FIELD(gridLeft), kMinCoord, kMaxCoord, "grid_left");
    integer("Grid_top", QLKB_FIELD(gridTop), kMinCoord, kMaxCoord);
    integer("Grid_width", QLKB_FIELD(gridWidth), 1, kMaxCoord);
    integer("Grid_Height", QLKB_FIELD(gridHeight), 1, kMaxCoord);
    integer("grid_rowHeight", QLKB_FIELD(gridRowHeight), 1, kMaxCoord);
    integer("grid_headerHeight", QLKB_FIELD(gridHeaderHeight), 1, kMaxCoord);
    integer("grid_rowCnt", QLKB_FIELD(gridRowCount), 1, 10000);
    integer("GridHeaderColor", QLKB_FIELD(gridHeaderColor));
    integer("EvenColor", QLKB_FIELD(evenColor));
    integer("OddColor", QLKB_FIELD(oddColor));
    boolean("GridTransparent", QLKB_FIELD(gridTransparent));
    integer("boolean_index", QLKB_FIELD(booleanIndex), kAny, kAnyMax, "Boolean_index");
    boolean("ShowPageInfo", QLKB_FIELD(showPageInfo));

    // Element positions and sizes
    for (int i = 0; i < PlacedElementCount; ++i) {
        const QString name = placedElementName(static_cast<PlacedElement>(i));
        const auto at = static_cast<size_t>(i);
        integer(
            name + "_left", [at](BoardSettings &s) -> qint32 & { return s.positions[at].rx(); }, kMinCoord,
            kMaxCoord);
        integer(
            name + "_top", [at](BoardSettings &s) -> qint32 & { return s.positions[at].ry(); }, kMinCoord,
            kMaxCoord);
    }
    integer("logo_width", QLKB_FIELD(logoWidth), 0, kMaxCoord);
    integer("logo_Height", QLKB_FIELD(logoHeight), 0, kMaxCoord);

    // Titles, clock, screens and rotation
    for (size_t i = 0; i < 3; ++i)
        text(QStringLiteral("title%1").arg(i + 1),
             [i](BoardSettings &s) -> QString & { return s.titles[i]; });
    text("DateTimeformat", QLKB_FIELD(dateTimeFormat), "DateTimeFormat");
    text("Show", QLKB_FIELD(show));
    integer("refresh_inteval", QLKB_FIELD(refreshSeconds), 1, 86400);
    boolean("BarPen", QLKB_FIELD(barPen));
    integer("cbb_SwitchMethod", QLKB_FIELD(switchMethod));

    // Marquee
    integer("MarqueeWidth", QLKB_FIELD(marqueeWidth), 0, kMaxCoord);
    integer("MarqueeHeight", QLKB_FIELD(marqueeHeight), 0, kMaxCoord);
    integer("MarqueeStep", QLKB_FIELD(marqueeStep), 1, 1000);
    integer("MarqueeDelay", QLKB_FIELD(marqueeDelay), 10, 60000);
    integer("MarqueeMode", QLKB_FIELD(marqueeMode), 0, 2);

    // Row colouring and sort order
    integer("ConditionField", QLKB_FIELD(conditionField));
    integer("condition_direction", QLKB_FIELD(conditionDirection));
    for (size_t i = 0; i < 4; ++i) {
        integer(QStringLiteral("con%1_i").arg(i + 1),
                [i](BoardSettings &s) -> qint32 & { return s.intThresholds[i]; });
        text(QStringLiteral("con%1_s").arg(i + 1),
             [i](BoardSettings &s) -> QString & { return s.textThresholds[i]; });
        integer(QStringLiteral("color%1").arg(i + 1),
                [i](BoardSettings &s) -> qint32 & { return s.thresholdColors[i]; });
    }
    integer("SortField", QLKB_FIELD(sortField));
    boolean("Asec", QLKB_FIELD(ascending));

    // Background
    integer("panel_color1", QLKB_FIELD(panelColor1));
    integer("panel_color2", QLKB_FIELD(panelColor2));
    integer("ColorStyle", QLKB_FIELD(colorStyle));
    c.push_back({QStringLiteral("BK"), "ImageStyle", QLKB_FIELD(imageStyle)});

    // Chart screens
    c.push_back(
        {kSystem, "titlefontname", {}, {}, QLKB_FIELD(chartTitleFontName), kAny, kAnyMax, {}, "SYSTEM"});
    c.push_back({kSystem,
                 "titlefontsize",
                 QLKB_FIELD(chartTitleFontSize),
                 {},
                 {},
                 MinFontSize,
                 MaxFontSize,
                 {},
                 "SYSTEM"});
    c.push_back(
        {kSystem, "titlefontColor", QLKB_FIELD(chartTitleFontColor), {}, {}, kAny, kAnyMax, {}, "SYSTEM"});
    boolean("View3D", QLKB_FIELD(view3D));
    boolean("View3DWalls", QLKB_FIELD(view3DWalls));
    integer("StartColor", QLKB_FIELD(chartStartColor));
    integer("EndColor", QLKB_FIELD(chartEndColor));
    integer("direction", QLKB_FIELD(chartDirection));

    // Totals screen
    for (size_t i = 0; i < 3; ++i)
        integer(QStringLiteral("Circle1Color%1").arg(i + 1),
                [i](BoardSettings &s) -> qint32 & { return s.gaugeColors[i]; });
    c.push_back({kSystem, "Cp1FontName", {}, {}, QLKB_FIELD(gaugeFontName), kAny, kAnyMax, {}, {}, false});
    c.push_back(
        {kSystem, "Cp1FontSize", QLKB_FIELD(gaugeFontSize), {}, {}, MinFontSize, MaxFontSize, {}, {}, false});
    c.push_back({kSystem, "Cp1FontColor", QLKB_FIELD(gaugeFontColor), {}, {}, kAny, kAnyMax, {}, {}, false});
    integer("png_w", QLKB_FIELD(totalsPanel.iconWidth), 0, kMaxCoord);
    integer("png_h", QLKB_FIELD(totalsPanel.iconHeight), 0, kMaxCoord);
    integer("png1Top", QLKB_FIELD(totalsPanel.orderedIconTop), kMinCoord, kMaxCoord);
    integer("png3Top", QLKB_FIELD(totalsPanel.doneIconTop), kMinCoord, kMaxCoord, "png3top");
    integer("num_w", QLKB_FIELD(totalsPanel.numberWidth), 0, kMaxCoord);
    integer("num_h", QLKB_FIELD(totalsPanel.numberHeight), 0, kMaxCoord);

    // Process columns
    integer("gx_bmp_color", QLKB_FIELD(processColumnStyle));
    for (size_t i = 0; i < ProcessStepCount; ++i) {
        integer(QStringLiteral("Color_boolean_%1").arg(i + 1),
                [i](BoardSettings &s) -> qint32 & { return s.processBarColors[i]; });
        integer(QStringLiteral("cbb_imgIndex%1").arg(i + 1),
                [i](BoardSettings &s) -> qint32 & { return s.processDoneImages[i]; });
    }

    // Order editor and settings dialog
    boolean("cb_EditShowOnlyshowed", QLKB_FIELD(editorShowOnlyShown));
    boolean("cb_AutoHeight", QLKB_FIELD(editorAutoHeight));
    boolean("cb_ShowOnlyshowed", QLKB_FIELD(dialogShowOnlyShown));

    c.push_back({QStringLiteral("Hotkey"), "SwitchMonitor", {}, {}, QLKB_FIELD(switchMonitorHotkey)});
    return c;
}

#undef QLKB_FIELD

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
