#include "board_core/settings_controls.h"

#include "settings/ini_file.h"

#include <QKeySequence>

#include <climits>
#include <cstddef>

namespace qlkb::board {

namespace {

const QString kSystem = QStringLiteral("system");

// Pixel positions and sizes: what a screen can hold.
constexpr int kMinCoord = -32768;
constexpr int kMaxCoord = 32767;

using Getter = std::function<QVariant(const BoardSettings &)>;
using Setter = std::function<void(BoardSettings &, const QVariant &)>;

struct Access
{
    Getter get;
    Setter set;
};

template <typename T> T valueAs(const QVariant &v)
{
    return v.value<T>();
}

template <typename T> Access member(T BoardSettings::*field)
{
    return {[field](const BoardSettings &s) { return QVariant::fromValue(s.*field); },
            [field](BoardSettings &s, const QVariant &v) { s.*field = valueAs<T>(v); }};
}

template <typename T, std::size_t N> Access element(std::array<T, N> BoardSettings::*array, std::size_t index)
{
    return {[array, index](const BoardSettings &s) { return QVariant::fromValue((s.*array)[index]); },
            [array, index](BoardSettings &s, const QVariant &v) { (s.*array)[index] = valueAs<T>(v); }};
}

Access totalsPanel(int TotalsPanelSettings::*field)
{
    return {[field](const BoardSettings &s) { return QVariant(s.totalsPanel.*field); },
            [field](BoardSettings &s, const QVariant &v) { s.totalsPanel.*field = v.toInt(); }};
}

Access position(PlacedElement placed, bool left)
{
    const auto at = static_cast<std::size_t>(placed);
    return {[at, left](const BoardSettings &s) {
                return QVariant(left ? s.positions[at].x() : s.positions[at].y());
            },
            [at, left](BoardSettings &s, const QVariant &v) {
                (left ? s.positions[at].rx() : s.positions[at].ry()) = v.toInt();
            }};
}

QStringList numbers(int count)
{
    QStringList items;
    for (int i = 0; i < count; ++i)
        items << QString::number(i);
    return items;
}

class TableBuilder
{
public:
    explicit TableBuilder(std::vector<SettingControl> &table) : m_table(table) {}

    void tab(SettingsTab tab) { m_tab = tab; }

    SettingControl &add(const QString &name, ControlKind kind, const QString &key, const Access &access)
    {
        SettingControl &c = m_table.emplace_back();
        c.name = name;
        c.kind = kind;
        c.tab = m_tab;
        c.section = kSystem;
        c.key = key;
        c.get = access.get;
        c.set = access.set;
        return c;
    }
    // Most controls are named like their key.
    SettingControl &add(const QString &name, ControlKind kind, const Access &access)
    {
        return add(name, kind, name, access);
    }
    SettingControl &number(const QString &name, const QString &key, const Access &access, int min, int max)
    {
        SettingControl &c = add(name, ControlKind::Number, key, access);
        c.min = min;
        c.max = max;
        return c;
    }
    SettingControl &number(const QString &name, const Access &access, int min, int max)
    {
        return number(name, name, access, min, max);
    }
    SettingControl &list(const QString &name, const QString &key, const Access &access, QStringList items)
    {
        SettingControl &c = add(name, ControlKind::List, key, access);
        c.items = std::move(items);
        c.max = int(c.items.size()) - 1;
        return c;
    }

private:
    std::vector<SettingControl> &m_table;
    SettingsTab m_tab = SettingsTab::General;
};

void addGeneralTab(TableBuilder &t)
{
    t.tab(SettingsTab::General);
    SettingControl &screens = t.add(QStringLiteral("cl_show"), ControlKind::ScreenList,
                                    QStringLiteral("Show"), member(&BoardSettings::show));
    screens.items = screenNames();

    t.number("grid_left", "grid_left", member(&BoardSettings::gridLeft), kMinCoord, kMaxCoord)
        .rebuildsBackground = true;
    t.number("grid_top", "Grid_top", member(&BoardSettings::gridTop), kMinCoord, kMaxCoord)
        .rebuildsBackground = true;
    t.number("grid_width", "Grid_width", member(&BoardSettings::gridWidth), 1, kMaxCoord).rebuildsBackground =
        true;
    t.number("grid_height", "Grid_Height", member(&BoardSettings::gridHeight), 1, kMaxCoord)
        .rebuildsBackground = true;

    t.number("logo_width", member(&BoardSettings::logoWidth), 0, kMaxCoord);
    t.number("logo_height", "logo_Height", member(&BoardSettings::logoHeight), 0, kMaxCoord);
    t.number("logo_left", position(PlacedElement::Logo, true), kMinCoord, kMaxCoord);
    t.number("logo_top", position(PlacedElement::Logo, false), kMinCoord, kMaxCoord);

    SettingControl &hotKey =
        t.add(QStringLiteral("hk_switch"), ControlKind::HotKey, QStringLiteral("SwitchMonitor"),
              member(&BoardSettings::switchMonitorHotkey));
    hotKey.section = QStringLiteral("Hotkey");
    // The scheme number 1..3 is stored; the list shows scheme - 1.
    t.list("cbb_SwitchMethod", "cbb_SwitchMethod",
           {[](const BoardSettings &s) { return QVariant(s.switchMethod - 1); },
            [](BoardSettings &s, const QVariant &v) { s.switchMethod = v.toInt() + 1; }},
           {"1", "2", "3"});

    t.list("ColorStyle", "ColorStyle", member(&BoardSettings::colorStyle),
           {QStringLiteral("大正方形盒子(BigSquareBox)"), QStringLiteral("斜向下(DiagonalDown)"),
            QStringLiteral("斜向上(DiagonalUp)"), QStringLiteral("水平盒子(HorizontalBox)"),
            QStringLiteral("水平居中(HorizontalCenter)"), QStringLiteral("水平向下(HorizontalEnd)"),
            QStringLiteral("正方形盒子(SquareBox)"), QStringLiteral("垂直盒子(VerticalBox)"),
            QStringLiteral("垂直居中(VerticalCenter)"), QStringLiteral("垂直向下(VerticalEnd)")})
        .rebuildsBackground = true;
    t.add("panel_color1", ControlKind::Colour, member(&BoardSettings::panelColor1)).rebuildsBackground = true;
    t.add("panel_color2", ControlKind::Colour, member(&BoardSettings::panelColor2)).rebuildsBackground = true;
    SettingControl &imageStyle =
        t.list("ImageStyle", "ImageStyle", member(&BoardSettings::imageStyle),
               {QStringLiteral("(居中)Center"), QStringLiteral("(裁剪)Clip"), QStringLiteral("(填充)Fill"),
                QStringLiteral("(拉伸)Stretch"), QStringLiteral("(平铺)Tiled")});
    imageStyle.section = QStringLiteral("BK");
    imageStyle.rebuildsBackground = true;

    for (std::size_t i = 0; i < 3; ++i)
        t.add(QStringLiteral("title%1").arg(i + 1), ControlKind::Text, element(&BoardSettings::titles, i));
    SettingControl &clock = t.add("DateTimeformat", ControlKind::TextList, "DateTimeFormat",
                                  member(&BoardSettings::dateTimeFormat));
    clock.items = {QStringLiteral("yyyy年m月d日"),
                   QStringLiteral("yyyy年mm月dd日"),
                   QStringLiteral("yyyy-mm-dd"),
                   QStringLiteral("hh:mm:ss"),
                   QStringLiteral("hh:mm"),
                   QStringLiteral("h:mm"),
                   QStringLiteral("yyyy-mm-dd hh:mm"),
                   QStringLiteral("mm-dd hh:mm"),
                   QStringLiteral("mm-dd hh:mm dddd")};

    t.list("MarqueeMode", "MarqueeMode", member(&BoardSettings::marqueeMode),
           {QStringLiteral("不滚动"), QStringLiteral("从右往左"), QStringLiteral("从左往右")});
    t.number("MarqueeWidth", member(&BoardSettings::marqueeWidth), 0, kMaxCoord);
    t.number("MarqueeHeight", member(&BoardSettings::marqueeHeight), 0, kMaxCoord);
    t.number("Marquee_Left", "Marquee_left", position(PlacedElement::Marquee, true), kMinCoord, kMaxCoord);
    t.number("Marquee_Top", "Marquee_top", position(PlacedElement::Marquee, false), kMinCoord, kMaxCoord);
    t.number("MarqueeDelay", member(&BoardSettings::marqueeDelay), 5, 100);
    t.number("MarqueeStep", member(&BoardSettings::marqueeStep), 1, 5);
}

void addFieldsTab(TableBuilder &t)
{
    t.tab(SettingsTab::Fields);
    // The sort field names come from the board's own list when the dialog opens.
    t.list("SortField", "SortField", member(&BoardSettings::sortField), {});
    t.add("rb_asec", ControlKind::SortDirection, "Asec", member(&BoardSettings::ascending));
    t.add("cb_ShowOnlyshowed", ControlKind::Check, member(&BoardSettings::dialogShowOnlyShown));
    t.add("cb_EditShowOnlyshowed", ControlKind::Check, member(&BoardSettings::editorShowOnlyShown));
}

void addProcessTab(TableBuilder &t)
{
    t.tab(SettingsTab::Process);
    SettingControl &style =
        t.add("gx_bmp_color", ControlKind::RadioGroup, member(&BoardSettings::processColumnStyle));
    style.items = {QStringLiteral("图片"), QStringLiteral("纯色")};
    for (std::size_t i = 0; i < ProcessStepCount; ++i) {
        SettingControl &picture = t.add(QStringLiteral("cbb_imgIndex%1").arg(i + 1), ControlKind::NumberList,
                                        element(&BoardSettings::processDoneImages, i));
        picture.items = numbers(ProcessPictureCount);
        picture.min = 0;
        picture.max = ProcessPictureCount - 1;
        t.add(QStringLiteral("Color_boolean_%1").arg(i + 1), ControlKind::Colour,
              element(&BoardSettings::processBarColors, i));
    }
}

void addGridAndChartsTab(TableBuilder &t)
{
    t.tab(SettingsTab::GridAndCharts);
    t.number("grid_rowHeight", member(&BoardSettings::gridRowHeight), 1, kMaxCoord);
    t.number("grid_rowCnt", member(&BoardSettings::gridRowCount), 1, 1000);
    t.number("grid_headerHeight", member(&BoardSettings::gridHeaderHeight), 1, kMaxCoord);
    t.number("refresh_inteval", member(&BoardSettings::refreshSeconds), 2, 100);
    t.add("EvenColor", ControlKind::Colour, member(&BoardSettings::evenColor));
    t.add("OddColor", ControlKind::Colour, member(&BoardSettings::oddColor));
    t.add("GridHeaderColor", ControlKind::Colour, member(&BoardSettings::gridHeaderColor));
    t.add("ShowPageInfo", ControlKind::Check, member(&BoardSettings::showPageInfo));
    t.add("GridTransparent", ControlKind::Check, member(&BoardSettings::gridTransparent));
    t.list("Boolean_index", "Boolean_index", member(&BoardSettings::booleanIndex),
           numbers(ProcessPictureCount));
    t.add("cb_AutoHeight", ControlKind::Check, member(&BoardSettings::editorAutoHeight)).hidden = true;

    // The condition field names come from the board's own list when the dialog opens.
    t.list("ConditionField", "ConditionField", member(&BoardSettings::conditionField), {});
    t.list("condition_direction", "condition_direction", member(&BoardSettings::conditionDirection),
           {QStringLiteral("≤"), QStringLiteral("≥"), QStringLiteral("=")});
    for (std::size_t i = 0; i < 4; ++i) {
        t.add(QStringLiteral("con%1_s").arg(i + 1), ControlKind::Text,
              element(&BoardSettings::textThresholds, i));
        t.number(QStringLiteral("con%1_i").arg(i + 1), element(&BoardSettings::intThresholds, i), INT_MIN,
                 INT_MAX);
        t.add(QStringLiteral("color%1").arg(i + 1), ControlKind::Colour,
              element(&BoardSettings::thresholdColors, i));
    }

    t.add("View3D", ControlKind::Check, member(&BoardSettings::view3D));
    t.add("View3DWalls", ControlKind::Check, member(&BoardSettings::view3DWalls));
    t.add("BarPen", ControlKind::Check, member(&BoardSettings::barPen));
    // The chart gradient group is never shown; its values are written back as loaded.
    t.list("cbb_direction", "direction", member(&BoardSettings::chartDirection),
           {QStringLiteral("上到下"), QStringLiteral("下到上"), QStringLiteral("左到右"),
            QStringLiteral("右到左"), QStringLiteral("从中央"), QStringLiteral("从左上"),
            QStringLiteral("从左下"), QStringLiteral("辐射"), QStringLiteral("对角线上"),
            QStringLiteral("对角线下")})
        .hidden = true;
    t.add("pnl_StartColor", ControlKind::Colour, "StartColor", member(&BoardSettings::chartStartColor))
        .hidden = true;
    t.add("pnl_EndColor", ControlKind::Colour, "EndColor", member(&BoardSettings::chartEndColor)).hidden =
        true;
}

void addTotalsTab(TableBuilder &t)
{
    t.tab(SettingsTab::Totals);
    t.number("png_h", totalsPanel(&TotalsPanelSettings::iconHeight), 0, kMaxCoord);
    t.number("png_w", totalsPanel(&TotalsPanelSettings::iconWidth), 0, kMaxCoord);
    t.number("num_h", totalsPanel(&TotalsPanelSettings::numberHeight), 0, kMaxCoord);
    t.number("num_w", totalsPanel(&TotalsPanelSettings::numberWidth), 0, kMaxCoord);
    t.number("png1Top", totalsPanel(&TotalsPanelSettings::orderedIconTop), kMinCoord, kMaxCoord);
    t.number("png3top", totalsPanel(&TotalsPanelSettings::doneIconTop), kMinCoord, kMaxCoord);
    for (std::size_t i = 0; i < 3; ++i)
        t.add(QStringLiteral("Circle1Color%1").arg(i + 1), ControlKind::Colour,
              element(&BoardSettings::gaugeColors, i));
    for (std::size_t i = 0; i < 3; ++i)
        t.add(QStringLiteral("Circle2Color%1").arg(i + 1), ControlKind::Colour,
              element(&BoardSettings::qualityGaugeColors, i));
}

std::vector<SettingControl> buildTable()
{
    std::vector<SettingControl> table;
    TableBuilder builder(table);
    addGeneralTab(builder);
    addFieldsTab(builder);
    addProcessTab(builder);
    addGridAndChartsTab(builder);
    addTotalsTab(builder);
    return table;
}

} // namespace

const std::vector<SettingControl> &settingControls()
{
    static const std::vector<SettingControl> table = buildTable();
    return table;
}

const SettingControl *settingControl(const QString &name)
{
    for (const SettingControl &c : settingControls())
        if (c.name == name)
            return &c;
    return nullptr;
}

SettingValues settingValues(const BoardSettings &settings)
{
    SettingValues values;
    for (const SettingControl &c : settingControls())
        values.insert(c.name, c.get(settings));
    return values;
}

void applySettingValues(BoardSettings &settings, const SettingValues &values)
{
    for (const SettingControl &c : settingControls()) {
        const auto found = values.constFind(c.name);
        if (found != values.constEnd())
            c.set(settings, *found);
    }
}

SettingValues loadSettingValues(const settings::IniFile &ini)
{
    BoardSettings s = loadBoardSettings(ini);
    if (s.gridHeaderColor == 0 && s.gridFont.color == 0)
        s.gridHeaderColor = 0xFFFF00;
    return settingValues(s);
}

void saveSettingValues(settings::IniFile &ini, const SettingValues &values)
{
    // Read again: the font buttons may have written their sections since the dialog opened.
    BoardSettings s = loadBoardSettings(ini);
    applySettingValues(s, values);
    saveBoardSettings(ini, s);
}

QStringList screenNames()
{
    return {QStringLiteral("表格-订单进度质量"), QStringLiteral("环形进度条-进度质量"),
            QStringLiteral("柱状图-按产线统计"), QStringLiteral("柱状图-按型号统计"),
            QStringLiteral("柱状图-按客户统计"), QStringLiteral("折线图-按月下单交付")};
}

QList<bool> screenTicks(const QString &mask)
{
    QList<bool> ticks(ScreenCount, false);
    if (mask.size() == ScreenCount)
        for (int i = 0; i < ScreenCount; ++i)
            ticks[i] = mask[i] == u'1';
    ticks[0] = true;
    return ticks;
}

QString screenMask(const QList<bool> &ticks)
{
    QString mask;
    for (int i = 0; i < ScreenCount; ++i)
        mask += i < ticks.size() && ticks[i] ? u'1' : u'0';
    return mask;
}

QKeyCombination normalizedHotKey(QKeyCombination typed)
{
    const Qt::KeyboardModifiers held =
        typed.keyboardModifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
    const bool one = held == Qt::ShiftModifier || held == Qt::ControlModifier || held == Qt::AltModifier;
    return QKeyCombination(one ? held : Qt::ControlModifier, typed.key());
}

QString hotKeyText(QKeyCombination key)
{
    QString text;
    if (key.keyboardModifiers() & Qt::ShiftModifier)
        text += QStringLiteral("Shift+");
    if (key.keyboardModifiers() & Qt::ControlModifier)
        text += QStringLiteral("Ctrl+");
    if (key.keyboardModifiers() & Qt::AltModifier)
        text += QStringLiteral("Alt+");
    return text + QKeySequence(key.key()).toString(QKeySequence::PortableText);
}

} // namespace qlkb::board
