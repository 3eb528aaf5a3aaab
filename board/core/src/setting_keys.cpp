/*
 * Builds, once, the static table of board setting keys: each key names its INI section and key,
 * its type, fallback and range, a getter and setter pair that reads or writes one BoardSettings
 * field, and optionally a dialog control. Table appends each key under the current section and
 * hands back a Row, a chained builder that edits only that new key. The add functions run in a
 * fixed order, which becomes the order of keys and controls wherever they are listed. Only after
 * all of them have run does each control get a pointer back to its key. settingsGroup gives the
 * tab and caption of each dialog group.
 */
#include "board_core/setting_keys.h"

#include "board_core/board_settings.h"

#include <cstddef>

namespace qlkb::board {

namespace {

// Default section for keys; an add function that switches section must switch back to it, since
// the next add function starts from whatever is current.
const QString kSystem = QStringLiteral("system");

// Pixel coordinates and sizes: what a screen can hold.
constexpr qint32 kMinCoord = -32768;
constexpr qint32 kMaxCoord = 32767;
// kCoord spans the signed 16-bit range, kSize starts at 0 and kPositiveSize at 1; kPicture holds
// one index per process picture.
constexpr ValueRange kCoord{kMinCoord, kMaxCoord};
constexpr ValueRange kSize{0, kMaxCoord};
constexpr ValueRange kPositiveSize{1, kMaxCoord};
constexpr ValueRange kPicture{0, kProcessPictureCount - 1};
constexpr ValueRange kFontSize{kMinFontSize, kMaxFontSize};

using G = SettingsGroup;
using K = ControlKind;

// Where a key's value lives in BoardSettings.
struct Access
{
    // get reads the field out as a QVariant; set converts a QVariant back into the field's type
    // and stores it.
    std::function<QVariant(const BoardSettings &)> get;
    std::function<void(BoardSettings &, const QVariant &)> set;
};

// Accessor for a plain field through a member pointer: get wraps the value with
// QVariant::fromValue and set converts back with value<T>(), so a variant that can't convert
// stores a default-constructed T.
template <typename T> Access member(T BoardSettings::*field)
{
    return {[field](const BoardSettings &s) { return QVariant::fromValue(s.*field); },
            [field](BoardSettings &s, const QVariant &v) { s.*field = v.value<T>(); }};
}

// Same, for one slot of an array field; index must be below N, since nothing here checks it.
template <typename T, std::size_t N> Access element(std::array<T, N> BoardSettings::*array, std::size_t index)
{
    return {[array, index](const BoardSettings &s) { return QVariant::fromValue((s.*array)[index]); },
            [array, index](BoardSettings &s, const QVariant &v) { (s.*array)[index] = v.value<T>(); }};
}

// Accessor into the nested totalsPanel struct, converting through int both ways.
Access totalsPanel(int TotalsPanelSettings::*field)
{
    return {[field](const BoardSettings &s) { return QVariant(s.totalsPanel.*field); },
            [field](BoardSettings &s, const QVariant &v) { s.totalsPanel.*field = v.toInt(); }};
}

// left picks the x coordinate of the element's stored point, otherwise y; the element's enum value
// is its index in positions.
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

// The style is held as flags but read and written as text, e.g. bold with italic becomes
// "[fsBold,fsItalic]".
Access gaugeFontStyle()
{
    return {[](const BoardSettings &s) { return QVariant(fontStyleToText(s.gaugeFontStyle)); },
            [](BoardSettings &s, const QVariant &v) { s.gaugeFontStyle = fontStyleFromText(v.toString()); }};
}

// Item texts "0" to "count-1"; a count of 0 or less gives an empty list.
QStringList numbers(int count)
{
    QStringList items;
    for (int i = 0; i < count; ++i)
        items << QString::number(i);
    return items;
}

// One row of the table being filled in.
class Row
{
public:
    // Holds a reference into the key vector, so a Row must be finished before the next key is
    // added: adding may reallocate the vector and leave the reference dangling.
    explicit Row(SettingKey &key) : m_key(key) {}

    // writtenName and writtenSection start equal to the key's own name and section; these two
    // calls replace only the written form, e.g. Grid_Left keeps its name but gets the written name
    // grid_left.
    Row &writtenAs(const QString &name)
    {
        m_key.writtenName = name;
        return *this;
    }
    Row &writtenIn(const QString &section)
    {
        m_key.writtenSection = section;
        return *this;
    }
    // Sets written to false; the key keeps its section, name, fallback and accessors.
    Row &neverWritten()
    {
        m_key.written = false;
        return *this;
    }
    // On the dialog; a number control accepts the key's range unless accepts() narrows it.
    Row &control(const QString &name, ControlKind kind, SettingsGroup group, int row, int column,
                 const QString &caption = {})
    {
        // emplace replaces any control set before; min and max are copied from the key's range at
        // this moment, so the range must already be on the key, as integer() ensures.
        SettingControl &c = m_key.control.emplace();
        c.name = name;
        c.kind = kind;
        c.group = group;
        c.row = row;
        c.column = column;
        c.caption = caption;
        c.min = m_key.range.min;
        c.max = m_key.range.max;
        return *this;
    }
    // This and every call below dereference the control, so each needs control() earlier in the
    // chain. Example: grid_rowCnt keeps 1..10000 on the key but its dialog control takes only
    // 1..1000.
    Row &accepts(qint32 min, qint32 max)
    {
        m_key.control->min = min;
        m_key.control->max = max;
        return *this;
    }
    Row &items(QStringList items)
    {
        m_key.control->items = std::move(items);
        return *this;
    }
    Row &itemsOfTheBoard(BoardItems items)
    {
        m_key.control->boardItems = items;
        return *this;
    }
    Row &firstItemValue(int value)
    {
        m_key.control->firstItemValue = value;
        return *this;
    }
    Row &display(NumberDisplay display)
    {
        m_key.control->display = display;
        return *this;
    }
    Row &preview(Preview preview)
    {
        m_key.control->preview = preview;
        return *this;
    }
    Row &picturePreview(const QString &name)
    {
        m_key.control->picturePreview = name;
        return *this;
    }
    Row &rule(DialogRule rule)
    {
        m_key.control->rule = rule;
        return *this;
    }
    Row &rebuildsBackground()
    {
        m_key.control->rebuildsBackground = true;
        return *this;
    }
    Row &hidden()
    {
        m_key.control->hidden = true;
        return *this;
    }

private:
    SettingKey &m_key;
};

// Appends keys to the vector it is given; each key takes the section last set by section(),
// starting at kSystem.
class Table
{
public:
    explicit Table(std::vector<SettingKey> &keys) : m_keys(keys) {}

    // Sticky: it applies to every later key until called again.
    void section(const QString &section) { m_section = section; }

    // The range is stored on the key before the Row is made, so a following control() copies it.
    Row integer(const QString &name, const Access &access, qint32 fallback, ValueRange range = {})
    {
        SettingKey &k = add(name, SettingType::Integer, access, fallback);
        k.range = range;
        return Row(k);
    }
    // Colours: an RGB value or a system-colour reference, any integer.
    Row colour(const QString &name, const Access &access, qint32 fallback)
    {
        // A colour key is an integer key with no range passed.
        return integer(name, access, fallback);
    }
    Row boolean(const QString &name, const Access &access, bool fallback)
    {
        return Row(add(name, SettingType::Boolean, access, fallback));
    }
    Row text(const QString &name, const Access &access, const QString &fallback = {})
    {
        return Row(add(name, SettingType::Text, access, fallback));
    }

private:
    // Fills every common field; the returned reference stays valid only until the next
    // emplace_back.
    SettingKey &add(const QString &name, SettingType type, const Access &access, const QVariant &fallback)
    {
        SettingKey &k = m_keys.emplace_back();
        k.section = m_section;
        k.name = name;
        k.writtenSection = m_section;
        k.writtenName = name;
        k.type = type;
        k.fallback = fallback;
        k.get = access.get;
        k.set = access.set;
        return k;
    }

    std::vector<SettingKey> &m_keys;
    QString m_section = kSystem;
};

// Grid rectangle and grid look keys, all in the system section.
void addGridKeys(Table &t)
{
    t.integer("Grid_Left", member(&BoardSettings::gridLeft), 80, kCoord)
        .writtenAs("grid_left")
        .control("grid_left", K::Number, G::GridRect, 0, 0, "左")
        .preview(Preview::GridLeft)
        .rebuildsBackground();
    t.integer("Grid_top", member(&BoardSettings::gridTop), 200, kCoord)
        .control("grid_top", K::Number, G::GridRect, 0, 2, "上")
        .preview(Preview::GridTop)
        .rebuildsBackground();
    t.integer("Grid_width", member(&BoardSettings::gridWidth), 1200, kPositiveSize)
        .control("grid_width", K::Number, G::GridRect, 1, 0, "宽")
        .preview(Preview::GridWidth)
        .rebuildsBackground();
    t.integer("Grid_Height", member(&BoardSettings::gridHeight), 800, kPositiveSize)
        .control("grid_height", K::Number, G::GridRect, 1, 2, "高")
        .preview(Preview::GridHeight)
        .rebuildsBackground();
    t.integer("grid_rowHeight", member(&BoardSettings::gridRowHeight), 40, kPositiveSize)
        .control("grid_rowHeight", K::Number, G::Grid, 0, 0, "行高")
        .display(NumberDisplay::Grouped)
        .preview(Preview::RowHeight);
    t.integer("grid_headerHeight", member(&BoardSettings::gridHeaderHeight), 40, kPositiveSize)
        .control("grid_headerHeight", K::Number, G::Grid, 0, 4, "标题高")
        .display(NumberDisplay::Grouped)
        .preview(Preview::HeaderHeight);
    // Rows per order page: paging divides by it.
    t.integer("grid_rowCnt", member(&BoardSettings::gridRowCount), 8, {1, 10000})
        .control("grid_rowCnt", K::Number, G::Grid, 0, 2, "行数")
        .accepts(1, 1000)
        .display(NumberDisplay::Grouped);
    t.colour("GridHeaderColor", member(&BoardSettings::gridHeaderColor), 0xFFFF00)
        .control("GridHeaderColor", K::Colour, G::Grid, 1, 4, "标题底色");
    t.colour("EvenColor", member(&BoardSettings::evenColor), 0xFFFFFF)
        .control("EvenColor", K::Colour, G::Grid, 1, 0, "奇数行底色");
    t.colour("OddColor", member(&BoardSettings::oddColor), 0xFFFFFF)
        .control("OddColor", K::Colour, G::Grid, 1, 2, "偶数行底色");
    t.boolean("GridTransparent", member(&BoardSettings::gridTransparent), true)
        .control("GridTransparent", K::Check, G::Grid, 2, 2, "背景透明");
    // The key is known as boolean_index but written as Boolean_index; its list offers one item per
    // process picture, matching kPicture.
    t.integer("boolean_index", member(&BoardSettings::booleanIndex), 0, kPicture)
        .writtenAs("Boolean_index")
        .control("Boolean_index", K::List, G::Grid, 3, 0, "是否")
        .items(numbers(kProcessPictureCount))
        .picturePreview("Img_boolean");
    t.boolean("ShowPageInfo", member(&BoardSettings::showPageInfo), true)
        .control("ShowPageInfo", K::Check, G::Grid, 2, 0, "显示分页信息");
}

// Two keys per placed element, name_left and name_top, each with fallback 100 and the kCoord
// range; only Logo and Marquee get dialog controls, the other elements have none.
void addPositionKeys(Table &t)
{
    for (int i = 0; i < kPlacedElementCount; ++i) {
        const auto placed = static_cast<PlacedElement>(i);
        const QString name = placedElementName(placed);
        const bool logo = placed == PlacedElement::Logo;
        const bool marquee = placed == PlacedElement::Marquee;
        // left is given its control before top is added, as a Row requires.
        Row left = t.integer(name + "_left", position(placed, true), 100, kCoord);
        if (logo)
            left.control("logo_left", K::Number, G::Logo, 1, 0, "左").preview(Preview::LogoLeft);
        if (marquee)
            left.control("Marquee_Left", K::Number, G::Marquee, 2, 0, "左").preview(Preview::MarqueeLeft);
        Row top = t.integer(name + "_top", position(placed, false), 100, kCoord);
        if (logo)
            top.control("logo_top", K::Number, G::Logo, 1, 2, "上").preview(Preview::LogoTop);
        if (marquee)
            top.control("Marquee_Top", K::Number, G::Marquee, 2, 2, "上").preview(Preview::MarqueeTop);
    }
    t.integer("logo_width", member(&BoardSettings::logoWidth), 100, kSize)
        .control("logo_width", K::Number, G::Logo, 0, 0, "长")
        .display(NumberDisplay::BlankZero)
        .preview(Preview::LogoWidth);
    t.integer("logo_Height", member(&BoardSettings::logoHeight), 100, kSize)
        .control("logo_height", K::Number, G::Logo, 0, 2, "宽")
        .display(NumberDisplay::BlankZero)
        .preview(Preview::LogoHeight);
}

// Three title keys title1..title3 fill rows 0..2 of the Titles group; the clock format follows on
// row 3 with caption "4".
void addTitleAndRotationKeys(Table &t)
{
    const Preview titlePreviews[] = {Preview::Title1, Preview::Title2, Preview::Title3};
    for (int i = 0; i < 3; ++i) {
        const QString name = QStringLiteral("title%1").arg(i + 1);
        t.text(name, element(&BoardSettings::titles, std::size_t(i)))
            .control(name, K::Text, G::Titles, i, 0, QString::number(i + 1))
            .preview(titlePreviews[i]);
    }
    // The clock format: the text itself, not an item index; empty hides the clock.
    t.text("DateTimeformat", member(&BoardSettings::dateTimeFormat))
        .writtenAs("DateTimeFormat")
        .control("DateTimeformat", K::TextList, G::Titles, 3, 0, "4")
        .items({"yyyy年m月d日", "yyyy年mm月dd日", "yyyy-mm-dd", "hh:mm:ss", "hh:mm", "h:mm",
                "yyyy-mm-dd hh:mm", "mm-dd hh:mm", "mm-dd hh:mm dddd"});
    // Show holds one character per list item, and the fallback "111111" has a 1 for each of the
    // six items.
    t.text("Show", member(&BoardSettings::show), "111111")
        .control("cl_show", K::ScreenList, G::Screens, 0, 0, "滚动显示列表")
        .items({"表格-订单进度质量", "环形进度条-进度质量", "柱状图-按产线统计", "柱状图-按型号统计",
                "柱状图-按客户统计", "折线图-按月下单交付"});
    // Seconds per rotation step: a stored value of 1 s or a day is used as it is; the dialog offers 2..100.
    t.integer("refresh_inteval", member(&BoardSettings::refreshSeconds), 5, {1, 86400})
        .control("refresh_inteval", K::Number, G::Grid, 0, 6, "刷新间隔")
        .accepts(2, 100);
    t.boolean("BarPen", member(&BoardSettings::barPen), true)
        .control("BarPen", K::Check, G::Chart, 0, 4, "边框线");
    // The scheme number 1..3; other stored numbers place the window nowhere.
    t.integer("cbb_SwitchMethod", member(&BoardSettings::switchMethod), 1)
        .control("cbb_SwitchMethod", K::List, G::SecondScreen, 0, 2, "方案")
        .items({"1", "2", "3"})
        .firstItemValue(1);
}

// Marquee size, step, delay and scroll mode; MarqueeStep keeps 1..1000 for a stored value while
// the dialog takes only 1..5.
void addMarqueeKeys(Table &t)
{
    t.integer("MarqueeWidth", member(&BoardSettings::marqueeWidth), 200, kSize)
        .control("MarqueeWidth", K::Number, G::Marquee, 1, 0, "宽")
        .display(NumberDisplay::BlankZero);
    t.integer("MarqueeHeight", member(&BoardSettings::marqueeHeight), 200, kSize)
        .control("MarqueeHeight", K::Number, G::Marquee, 1, 2, "高")
        .display(NumberDisplay::Grouped);
    t.integer("MarqueeStep", member(&BoardSettings::marqueeStep), 1, {1, 1000})
        .control("MarqueeStep", K::Number, G::Marquee, 3, 2, "位移")
        .accepts(1, 5);
    t.integer("MarqueeDelay", member(&BoardSettings::marqueeDelay), 100, {5, 100})
        .control("MarqueeDelay", K::Number, G::Marquee, 3, 0, "延时");
    // The mode is the item index, 0, 1 or 2, matching the range.
    t.integer("MarqueeMode", member(&BoardSettings::marqueeMode), 0, {0, 2})
        .control("MarqueeMode", K::List, G::Marquee, 0, 0, "滚动方式")
        .items({"不滚动", "从右往左", "从左往右"});
}

void addRowColouringKeys(Table &t)
{
    // Indexes outside the board's lists have a meaning of their own in the settings load: kept as stored.
    t.integer("ConditionField", member(&BoardSettings::conditionField), 0)
        .control("ConditionField", K::List, G::Condition, 0, 0, "条件字段")
        .itemsOfTheBoard(BoardItems::ConditionFields)
        .rule(DialogRule::ConditionField);
    // Operator as an index into the three items; no range is given.
    t.integer("condition_direction", member(&BoardSettings::conditionDirection), 0)
        .control("condition_direction", K::List, G::Condition, 0, 2, "运算符")
        .items({"≤", "≥", "="});
    // Fallback colours and integer thresholds for conditions 1..4, indexed like the loop below.
    const qint32 colours[] = {255, 0xFF0000, 0x8000, 0x8000};
    const qint32 thresholds[] = {5, 10, 20, 30};
    // Condition i fills dialog row i+2: text threshold in column 0, integer threshold in column 2,
    // colour in column 3.
    for (int i = 0; i < 4; ++i) {
        const QString n = QString::number(i + 1);
        const int row = i + 2;
        t.integer("con" + n + "_i", element(&BoardSettings::intThresholds, std::size_t(i)), thresholds[i])
            .control("con" + n + "_i", K::Number, G::Condition, row, 2)
            .display(NumberDisplay::Grouped)
            .rule(DialogRule::IntegerThreshold);
        t.text("con" + n + "_s", element(&BoardSettings::textThresholds, std::size_t(i)))
            .control("con" + n + "_s", K::Text, G::Condition, row, 0, n)
            .rule(DialogRule::TextThreshold);
        t.colour("color" + n, element(&BoardSettings::thresholdColors, std::size_t(i)), colours[i])
            .control("color" + n, K::Colour, G::Condition, row, 3);
    }
    t.integer("SortField", member(&BoardSettings::sortField), 0)
        .control("SortField", K::List, G::Sort, 0, 0, "排序依据")
        .itemsOfTheBoard(BoardItems::SortFields);
    // Stored as Asec, while its control is named rb_asec.
    t.boolean("Asec", member(&BoardSettings::ascending), true)
        .control("rb_asec", K::SortDirection, G::Sort, 0, 2);
}

// Both colours and the gradient style stay in the system section; only ImageStyle goes to section
// BK.
void addBackgroundKeys(Table &t)
{
    t.colour("panel_color1", member(&BoardSettings::panelColor1), 15780518)
        .control("panel_color1", K::Colour, G::Background, 1, 0, "颜色1")
        .preview(Preview::BackgroundStart)
        .rebuildsBackground();
    t.colour("panel_color2", member(&BoardSettings::panelColor2), 15780518)
        .control("panel_color2", K::Colour, G::Background, 1, 2, "颜色2")
        .preview(Preview::BackgroundEnd)
        .rebuildsBackground();
    // Index of the ColorStyle map; other values leave the gradient style as it is.
    t.integer("ColorStyle", member(&BoardSettings::colorStyle), 5)
        .control("ColorStyle", K::List, G::Background, 0, 0, "颜色风格")
        .items({"大正方形盒子(BigSquareBox)", "斜向下(DiagonalDown)", "斜向上(DiagonalUp)",
                "水平盒子(HorizontalBox)", "水平居中(HorizontalCenter)", "水平向下(HorizontalEnd)",
                "正方形盒子(SquareBox)", "垂直盒子(VerticalBox)", "垂直居中(VerticalCenter)",
                "垂直向下(VerticalEnd)"})
        .rebuildsBackground();
    // Switched to BK for ImageStyle alone; the section is set back to kSystem right after, so
    // later add functions start there.
    t.section("BK");
    // 0 Center, 1 Clip, 2 Fill, 3 Stretch, 4 Tiled; other values leave the picture style as it is.
    t.integer("ImageStyle", member(&BoardSettings::imageStyle), 3)
        .control("ImageStyle", K::List, G::Background, 2, 0, "图片风格")
        .items({"(居中)Center", "(裁剪)Clip", "(填充)Fill", "(拉伸)Stretch", "(平铺)Tiled"})
        .rebuildsBackground();
    t.section(kSystem);
}

// The three chart title font keys have no control; the two 3D flags and the hidden gradient group
// follow.
void addChartKeys(Table &t)
{
    // Written by the chart title's font button, which writes the section as "SYSTEM".
    t.text("titlefontname", member(&BoardSettings::chartTitleFontName), "宋体").writtenIn("SYSTEM");
    t.integer("titlefontsize", member(&BoardSettings::chartTitleFontSize), 32, kFontSize).writtenIn("SYSTEM");
    t.colour("titlefontColor", member(&BoardSettings::chartTitleFontColor), 0).writtenIn("SYSTEM");
    t.boolean("View3D", member(&BoardSettings::view3D), true)
        .control("View3D", K::Check, G::Chart, 0, 2, "3D");
    t.boolean("View3DWalls", member(&BoardSettings::view3DWalls), true)
        .control("View3DWalls", K::Check, G::Chart, 0, 3, "壁板");
    // The chart gradient group is never shown; its values go back to the file as loaded.
    t.colour("StartColor", member(&BoardSettings::chartStartColor), 0xFFFFFF)
        .control("pnl_StartColor", K::Colour, G::ChartGradient, 0, 2, "开始")
        .hidden();
    t.colour("EndColor", member(&BoardSettings::chartEndColor), 0xFF0000)
        .control("pnl_EndColor", K::Colour, G::ChartGradient, 0, 4, "结束")
        .hidden();
    // direction is an index into the ten gradient directions.
    t.integer("direction", member(&BoardSettings::chartDirection), 0)
        .control("cbb_direction", K::List, G::ChartGradient, 0, 0, "方向")
        .items({"上到下", "下到上", "左到右", "右到左", "从中央", "从左上", "从左下", "辐射", "对角线上",
                "对角线下"})
        .hidden();
}

// Gauge colours for the progress and quality groups, the gauge font keys, then the icon and number
// sizes of the totals panel.
void addTotalsKeys(Table &t)
{
    const char *const progress[] = {"完成色", "未完成色", "中间部分色"};
    const char *const quality[] = {"合格色", "不合格色", "中间部分色"};
    for (int i = 0; i < 3; ++i) {
        const QString name = QStringLiteral("Circle1Color%1").arg(i + 1);
        // Column 2*i puts the three colours at columns 0, 2 and 4; every one falls back to 100.
        t.colour(name, element(&BoardSettings::gaugeColors, std::size_t(i)), 100)
            .control(name, K::Colour, G::ProgressGauge, 0, 2 * i, QString::fromUtf8(progress[i]));
    }
    for (int i = 0; i < 3; ++i) {
        const QString name = QStringLiteral("Circle2Color%1").arg(i + 1);
        t.colour(name, element(&BoardSettings::qualityGaugeColors, std::size_t(i)), 100)
            .control(name, K::Colour, G::QualityGauge, 0, 2 * i, QString::fromUtf8(quality[i]));
    }
    // The gauge digits' font is set by hand only; empty name: the designed font.
    t.text("Cp1FontName", member(&BoardSettings::gaugeFontName)).neverWritten();
    t.integer("Cp1FontSize", member(&BoardSettings::gaugeFontSize), 44, kFontSize).neverWritten();
    t.colour("Cp1FontColor", member(&BoardSettings::gaugeFontColor), 0).neverWritten();
    t.text("Cp1FontStyle", gaugeFontStyle(), "[]").neverWritten(); // "[]" or empty: no style
    // Each icon key's fallback is what a default-built TotalsPanelSettings holds in that field, so
    // changing that initialiser changes the fallback too.
    const auto icon = [&t](const char *name, int TotalsPanelSettings::*field, ValueRange range,
                           const char *control, int row, int column, const char *caption) {
        return t.integer(name, totalsPanel(field), TotalsPanelSettings{}.*field, range)
            .control(control, K::Number, G::TotalsIcons, row, column, QString::fromUtf8(caption))
            .display(NumberDisplay::Grouped);
    };
    icon("png_w", &TotalsPanelSettings::iconWidth, kSize, "png_w", 0, 2, "图标宽");
    icon("png_h", &TotalsPanelSettings::iconHeight, kSize, "png_h", 0, 0, "图标高");
    icon("png1Top", &TotalsPanelSettings::orderedIconTop, kCoord, "png1Top", 2, 0, "上图标上边距");
    // The key is png3Top, while its control and written name are png3top.
    icon("png3Top", &TotalsPanelSettings::doneIconTop, kCoord, "png3top", 2, 2, "下图标上边距")
        .writtenAs("png3top");
    icon("num_w", &TotalsPanelSettings::numberWidth, kSize, "num_w", 1, 2, "数值宽");
    icon("num_h", &TotalsPanelSettings::numberHeight, kSize, "num_h", 1, 0, "数值高");
}

// One bar colour and one picture index per process step, each step on dialog row i+1, with picture
// previews img1, img2 and so on following the step number.
void addProcessKeys(Table &t)
{
    // 0: the process columns show pictures; any other value: coloured progress bars.
    t.integer("gx_bmp_color", member(&BoardSettings::processColumnStyle), 1)
        .control("gx_bmp_color", K::RadioGroup, G::ProcessLook, 0, 0, "效果")
        .items({"图片", "纯色"});
    for (int i = 0; i < kProcessStepCount; ++i) {
        const QString n = QString::number(i + 1);
        const int row = i + 1;
        t.colour("Color_boolean_" + n, element(&BoardSettings::processBarColors, std::size_t(i)), 0x8000)
            .control("Color_boolean_" + n, K::Colour, G::ProcessSteps, row, 3);
        // The picture shown for the value 100.
        t.integer("cbb_imgIndex" + n, element(&BoardSettings::processDoneImages, std::size_t(i)), 1, kPicture)
            .control("cbb_imgIndex" + n, K::NumberList, G::ProcessSteps, row, 0, n)
            .items(numbers(kProcessPictureCount))
            .picturePreview("img" + n);
    }
}

// Editor and dialog flags in the system section, then SwitchMonitor in section Hotkey, with a
// switch back to kSystem at the end.
void addEditorKeys(Table &t)
{
    t.boolean("cb_EditShowOnlyshowed", member(&BoardSettings::editorShowOnlyShown), true)
        .control("cb_EditShowOnlyshowed", K::Check, G::FieldChecks, 0, 1, "编辑界面仅显示显示字段");
    // Not shown; what is stored goes back as it is.
    t.boolean("cb_AutoHeight", member(&BoardSettings::editorAutoHeight), false)
        .control("cb_AutoHeight", K::Check, G::Grid, 3, 4, "自动换行")
        .hidden();
    // Read by the settings dialog only.
    t.boolean("cb_ShowOnlyshowed", member(&BoardSettings::dialogShowOnlyShown), true)
        .control("cb_ShowOnlyshowed", K::Check, G::FieldChecks, 0, 0, "仅显示显示字段")
        .rule(DialogRule::ShownFieldsOnly);
    t.section("Hotkey");
    t.text("SwitchMonitor", member(&BoardSettings::switchMonitorHotkey), "F10")
        .control("hk_switch", K::HotKey, G::SecondScreen, 0, 0, "热键");
    t.section(kSystem);
}

// The order of these calls is the order of keys, and of controls, in every list built from them.
std::vector<SettingKey> buildKeys()
{
    std::vector<SettingKey> keys;
    Table t(keys);
    addGridKeys(t);
    addPositionKeys(t);
    addTitleAndRotationKeys(t);
    addMarqueeKeys(t);
    addRowColouringKeys(t);
    addBackgroundKeys(t);
    addChartKeys(t);
    addTotalsKeys(t);
    addProcessKeys(t);
    addEditorKeys(t);
    // Back pointers are set only now: while keys were being added, emplace_back could move the
    // elements and make an earlier address stale. The returned vector keeps its buffer, so these
    // pointers stay valid in the static copy.
    for (SettingKey &k : keys)
        if (k.control)
            k.control->key = &k;
    return keys;
}

} // namespace

// One entry per SettingsGroup value in enum order, since the group's integer value indexes the
// array; group must be below kSettingsGroupCount.
const SettingsGroupInfo &settingsGroup(SettingsGroup group)
{
    using T = SettingsTab;
    static const SettingsGroupInfo groups[kSettingsGroupCount] = {
        {T::General, {}, 0},
        {T::General, QStringLiteral("表格柱状图"), 0},
        {T::General, QStringLiteral("企业logo"), 0},
        {T::General, QStringLiteral("输出到第二屏"), 0},
        {T::General, QStringLiteral("背景"), 0},
        {T::General, QStringLiteral("标题"), 1},
        {T::General, QStringLiteral("跑马灯"), 1},
        {T::Fields, {}, 0},
        {T::Fields, {}, 0},
        {T::Process, {}, 0},
        {T::Process, {}, 0},
        {T::GridAndCharts, QStringLiteral("表格"), 0},
        {T::GridAndCharts, QStringLiteral("条件字体颜色"), 0},
        {T::GridAndCharts, QStringLiteral("柱状图"), 0},
        {T::GridAndCharts, QStringLiteral("背景渐变色"), 0, true},
        {T::Totals, QStringLiteral("图标数值"), 0},
        {T::Totals, QStringLiteral("环形进度条-进度"), 0},
        {T::Totals, QStringLiteral("环形进度条-质量"), 0},
    };
    return groups[int(group)];
}

const std::vector<SettingKey> &settingKeys()
{
    // Built on the first call and kept for the program's life; C++ runs this initialiser only
    // once, even if first calls come from several threads at the same time.
    static const std::vector<SettingKey> keys = buildKeys();
    return keys;
}

} // namespace qlkb::board
