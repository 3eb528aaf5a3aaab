/*
 * Bridges the key table and the settings dialog: controls are taken in key order, and their values
 * are read from or written to BoardSettings through each key's accessors, keyed by control name.
 * Saving loads the file again and applies only the dialog's values on top. The file also converts
 * the screen mask to ticks and back, and normalizes and prints hot keys.
 */
#include "board_core/settings_controls.h"

#include "settings/ini_file.h"

#include <QKeySequence>

namespace qlkb::board {

const SettingControls &settingControls()
{
    // References into the static key table, built once; only keys that have a control appear.
    static const SettingControls controls = [] {
        SettingControls shown;
        for (const SettingKey &key : settingKeys())
            if (key.control)
                shown.push_back(std::cref(*key.control));
        return shown;
    }();
    return controls;
}

// Linear search returning the first control with that name, or null if there is none.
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
    for (const SettingControl &c : settingControls()) {
        const QVariant value = c.key->get(settings);
        // firstItemValue turns a stored value into an item index, e.g. a stored scheme 1 becomes
        // 0.
        values.insert(c.name, c.firstItemValue ? QVariant(value.toInt() - c.firstItemValue) : value);
    }
    return values;
}

void applySettingValues(BoardSettings &settings, const SettingValues &values)
{
    for (const SettingControl &c : settingControls()) {
        const auto found = values.constFind(c.name);
        if (found != values.constEnd())
            c.key->set(settings, c.firstItemValue ? QVariant(found->toInt() + c.firstItemValue) : *found);
    }
}

SettingValues loadSettingValues(const settings::IniFile &ini)
{
    BoardSettings s = loadBoardSettings(ini);
    // When both the header colour and the grid font colour are 0, the dialog shows the
    // GridHeaderColor fallback instead.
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

QList<bool> screenTicks(const QString &mask)
{
    // A mask of the wrong length is ignored; otherwise each '1' ticks its screen and any other
    // character leaves it clear. Either way the first screen ends up ticked.
    QList<bool> ticks(kScreenCount, false);
    if (mask.size() == kScreenCount)
        for (int i = 0; i < kScreenCount; ++i)
            ticks[i] = mask[i] == u'1';
    ticks[0] = true;
    return ticks;
}

QString screenMask(const QList<bool> &ticks)
{
    QString mask;
    // Missing ticks write '0', so the mask always has kScreenCount characters.
    for (int i = 0; i < kScreenCount; ++i)
        mask += i < ticks.size() && ticks[i] ? u'1' : u'0';
    return mask;
}

QKeyCombination normalizedHotKey(QKeyCombination typed)
{
    const Qt::KeyboardModifiers held =
        typed.keyboardModifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
    // Exactly one of Shift, Ctrl and Alt is kept; none or several become Ctrl alone, e.g.
    // Ctrl+Shift+F5 gives Ctrl+F5; other modifiers are dropped.
    const bool one = held == Qt::ShiftModifier || held == Qt::ControlModifier || held == Qt::AltModifier;
    return QKeyCombination(one ? held : Qt::ControlModifier, typed.key());
}

QString hotKeyText(QKeyCombination key)
{
    QString text;
    // Prefixes come in the fixed order Shift, Ctrl, Alt, followed by the key's portable text.
    if (key.keyboardModifiers() & Qt::ShiftModifier)
        text += QStringLiteral("Shift+");
    if (key.keyboardModifiers() & Qt::ControlModifier)
        text += QStringLiteral("Ctrl+");
    if (key.keyboardModifiers() & Qt::AltModifier)
        text += QStringLiteral("Alt+");
    return text + QKeySequence(key.key()).toString(QKeySequence::PortableText);
}

} // namespace qlkb::board
