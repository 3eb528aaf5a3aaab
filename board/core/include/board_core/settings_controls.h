#pragma once
// The values of the settings dialog's controls (the keys of settingKeys() that the dialog shows), and
// the rules of the dialog that need no widget: the screen list, the hot key, the grid preview.
//
// A control's value travels as a QVariant: int for numbers, colours, lists (the selected index), number
// lists and radio groups; bool for check boxes and the sort direction; QString for texts, the clock format,
// the screen mask (Show) and the hot key text.

#include "board_core/board_settings.h"
#include "board_core/setting_keys.h"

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

// The controls of the dialog, in the order of settingKeys().
using SettingControls = std::vector<std::reference_wrapper<const SettingControl>>;
const SettingControls &settingControls();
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

// The screens of the rotation, in list order.
inline constexpr int kScreenCount = 6;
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
