#pragma once
// The controls of the settings dialog "设置" and the settings they edit, as one table: each control's
// name, kind, tab, where its value is stored in QLBillboard.ini, its range or items, and whether an edit
// of it means the background bitmap must be made again. The dialog walks this table to fill its controls
// and to save them; nothing here needs a widget.
//
// A control's value travels as a QVariant: int for numbers, colours, lists (the selected index), number
// lists and radio groups; bool for check boxes and the sort direction; QString for texts, the clock format,
// the screen mask (Show) and the hot key text.

#include "board_core/board_settings.h"

#include <QHash>
#include <QKeyCombination>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <vector>

namespace qlkb::settings {
class IniFile;
}

namespace qlkb::board {

enum class SettingsTab { General, Fields, Process, GridAndCharts, Totals };

enum class ControlKind {
    Number,        // integer entry within [min, max]
    Colour,        // colour value as stored (red in the low byte, or a system colour reference)
    Text,          // one line of text
    Check,         // check box
    List,          // selection-only list: the selected item's index
    NumberList,    // editable list of picture numbers: the number typed or chosen, within [min, max]
    TextList,      // editable list of texts: the text itself (the clock format)
    RadioGroup,    // the selected button's index
    SortDirection, // the two buttons 升序 / 降序: true for ascending
    ScreenList,    // the screens taking part in the rotation: the Show mask
    HotKey,        // the shortcut text ("Ctrl+F10")
};

struct SettingControl
{
    QString name; // the control's object name
    ControlKind kind = ControlKind::Number;
    SettingsTab tab = SettingsTab::General;
    QString section; // where the value is stored
    QString key;
    int min = 0; // numbers and number lists
    int max = 0;
    QStringList items;               // lists, radio groups, the screen list
    bool rebuildsBackground = false; // an edit changes what lies behind the order grid
    bool hidden = false;             // kept as loaded; the user cannot see it
    std::function<QVariant(const BoardSettings &)> get;
    std::function<void(BoardSettings &, const QVariant &)> set;
};

// Every stored control of the dialog, tab by tab in the order they are laid out.
const std::vector<SettingControl> &settingControls();
// The control named `name`, or null.
const SettingControl *settingControl(const QString &name);

using SettingValues = QHash<QString, QVariant>; // control name -> value

SettingValues settingValues(const BoardSettings &settings);
// Puts the values into `settings`; controls without a value leave their setting as it is.
void applySettingValues(BoardSettings &settings, const SettingValues &values);

// What the controls show when the dialog opens: the board's settings with their defaults, and a black
// header over black grid text shown in the design header colour (0xFFFF00).
SettingValues loadSettingValues(const settings::IniFile &ini);
// Writes the values with every other setting of the file as it is, in one go: the file holds all of them
// or keeps its old text. Throws settings::IniWriteError.
void saveSettingValues(settings::IniFile &ini, const SettingValues &values);

// The six screens of the rotation, in list order.
QStringList screenNames();
inline constexpr int ScreenCount = 6;
// The ticks a stored Show mask gives: only a mask of exactly six characters ticks screens (each "1"); the
// first screen, the order grid, is ticked in any case.
QList<bool> screenTicks(const QString &mask);
// The mask of the ticks, one "1" or "0" per screen.
QString screenMask(const QList<bool> &ticks);

// The SwitchMonitor hot key as the dialog takes it: a key with Shift, Ctrl or Alt alone stays as typed;
// a key with no modifier, or with two or three of them, becomes Ctrl + key.
QKeyCombination normalizedHotKey(QKeyCombination typed);
// Its stored text: "Shift+", "Ctrl+", "Alt+" (those held) and the key's name, e.g. "Ctrl+F11".
QString hotKeyText(QKeyCombination key);

// A grid width or height is previewed only when it is more than half the board window's.
inline bool previewsGridSide(int value, int windowSide)
{
    return value > windowSide / 2;
}

} // namespace qlkb::board
