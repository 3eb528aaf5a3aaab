#pragma once
// Every key of QLBillboard.ini that the board reads or writes, in one table: where the file keeps it
// (section and key as read, and the spelling written), its type, default and range, the field of
// BoardSettings that holds it, and how the settings dialog "设置" shows it (tab, group, caption, control
// kind, the range the control accepts, preview and rebuild). The file reader and writer
// (board_settings.h), the settings dialog and BoardBackdrop are all made from it; nothing here needs a
// widget.
//
// (The font sections of the text elements and the grid fonts [Grid] / [GridHeader] are whole fonts; they
// are read and written by stored_font.h and element_font.h.)

#include <QString>
#include <QStringList>
#include <QVariant>

#include <climits>
#include <functional>
#include <optional>
#include <vector>

namespace qlkb::board {

struct BoardSettings;
struct SettingKey;

struct ValueRange
{
    qint32 min = INT_MIN;
    qint32 max = INT_MAX;
    bool contains(qint64 value) const { return value >= min && value <= max; }
};

// How the file writes and reads a value (integers and colours: signed decimal; booleans: "1" / "0").
enum class SettingType { Integer, Boolean, Text };

enum class SettingsTab { General, Fields, Process, GridAndCharts, Totals };

// The boxes of the dialog, tab by tab in the order they are laid out; each lays its controls on a grid.
enum class SettingsGroup {
    Screens,       // 通用, left column, no frame
    GridRect,      // 通用: 表格柱状图
    Logo,          // 通用: 企业logo
    SecondScreen,  // 通用: 输出到第二屏
    Background,    // 通用: 背景
    Titles,        // 通用, right column: 标题
    Marquee,       // 通用: 跑马灯
    Sort,          // 字段, no frame, above the field list
    FieldChecks,   // 字段, no frame, below the field list
    ProcessLook,   // 工序, no frame
    ProcessSteps,  // 工序, no frame: one row per process column
    Grid,          // 表格_柱状图: 表格
    Condition,     // 表格_柱状图: 条件字体颜色
    Chart,         // 表格_柱状图: 柱状图
    ChartGradient, // 表格_柱状图: 背景渐变色, never shown
    TotalsIcons,   // 进度质量: 图标数值
    ProgressGauge, // 进度质量: 环形进度条-进度
    QualityGauge,  // 进度质量: 环形进度条-质量
};
inline constexpr int kSettingsGroupCount = int(SettingsGroup::QualityGauge) + 1;

struct SettingsGroupInfo
{
    SettingsTab tab;
    QString title;  // empty: no frame
    int column = 0; // column of the tab (通用 has two)
    bool hidden = false;
};
const SettingsGroupInfo &settingsGroup(SettingsGroup group);

enum class ControlKind {
    Number,        // integer entry within [min, max]
    Colour,        // colour value as stored (red in the low byte, or a system colour reference)
    Text,          // one line of text
    Check,         // check box; its caption is its text
    List,          // selection-only list: the selected item's index
    NumberList,    // editable list of picture numbers: the number typed or chosen, within [min, max]
    TextList,      // editable list of texts: the text itself (the clock format)
    RadioGroup,    // the selected button's index; its caption is the box title
    SortDirection, // the two buttons 升序 / 降序: true for ascending
    ScreenList,    // the screens taking part in the rotation: the Show mask; its caption stands above it
    HotKey,        // the shortcut text ("Ctrl+F10")
};

// How a number edit shows its value: "0", ",0;(,0)" (thousands grouped), "#" (zero shows empty).
enum class NumberDisplay { Plain, Grouped, BlankZero };

// What an edit shows on the board at once, before OK (the live preview).
enum class Preview {
    None,
    GridLeft,
    GridTop,
    GridWidth,  // only when more than half the board window's width
    GridHeight, // likewise
    RowHeight,
    HeaderHeight,
    LogoWidth,
    LogoHeight,
    LogoLeft,
    LogoTop,
    MarqueeLeft,
    MarqueeTop,
    Title1,
    Title2,
    Title3,
    BackgroundStart,
    BackgroundEnd,
};

// Items filled when the dialog opens, from the board's own lists.
enum class BoardItems { None, SortFields, ConditionFields };

// Rules of the dialog that tie a control to others.
enum class DialogRule {
    None,
    ConditionField,   // decides which thresholds are enabled
    TextThreshold,    // enabled for the text fields (condition field index above 5)
    IntegerThreshold, // enabled for the others
    ShownFieldsOnly,  // the field list shows only the fields shown on the board while ticked
};

// How the settings dialog shows a key.
struct SettingControl
{
    QString name; // the control's object name
    ControlKind kind = ControlKind::Number;
    SettingsGroup group = SettingsGroup::Screens;
    int row = 0;    // cell of the group's grid: a caption takes `column`, the control the next one;
    int column = 0; // a control without a caption beside it takes `column`
    QString caption;
    qint32 min = 0; // numbers and number lists: what the control accepts
    qint32 max = 0;
    QStringList items; // lists, radio groups, the screen list
    BoardItems boardItems = BoardItems::None;
    int firstItemValue = 0; // the value stored for the first item of a list (its index + this)
    NumberDisplay display = NumberDisplay::Plain;
    Preview preview = Preview::None;
    QString picturePreview; // picture lists: the picture box beside the list
    DialogRule rule = DialogRule::None;
    bool rebuildsBackground = false; // an edit changes what lies behind the order grid
    bool hidden = false;             // kept as loaded; the user cannot see it
    const SettingKey *key = nullptr; // the key it edits

    SettingsTab tab() const { return settingsGroup(group).tab; }
};

struct SettingKey
{
    QString section; // as read; section and key names compare without regard to case
    QString name;
    QString writtenSection; // spelling written
    QString writtenName;
    SettingType type = SettingType::Integer;
    QVariant fallback;   // the value when the file has none (int, bool or QString)
    ValueRange range;    // integers: the board pulls a read value into it
    bool written = true; // false: set by hand only, never written by the board
    std::function<QVariant(const BoardSettings &)> get;
    std::function<void(BoardSettings &, const QVariant &)> set;
    std::optional<SettingControl> control; // none: not on the dialog
};

// Every key, in the order the board writes them.
const std::vector<SettingKey> &settingKeys();

} // namespace qlkb::board
