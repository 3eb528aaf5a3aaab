/*
 * Checks the dialog's control table against QLBillboard.ini. loadSettingValues reads a map of
 * values keyed by control name from an IniFile, and saveSettingValues writes that map back through
 * each control's key, using the key's written section and name. The fixture gives every test a
 * fresh temporary directory, so the file starts absent and loading yields the board defaults.
 * Further tests pin control ranges, the six-character screen mask and hot-key normalisation.
 */
#include "board_core/settings_controls.h"

#include "board_core/monitor_placement.h"
#include "settings/ini_file.h"

#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace qlkb::board;
using qlkb::settings::IniFile;

namespace {

// A value of the control's kind that differs from `current` and lies in the control's range.
QVariant otherValue(const SettingControl &c, const QVariant &current)
{
    switch (c.kind) {
    case ControlKind::Number: {
        // Goes one up unless that passes max, then one down. The sum is taken in 64 bits, so an
        // int at its limit cannot overflow.
        const qint64 next = qint64(current.toInt()) + 1;
        return next <= c.max ? int(next) : current.toInt() - 1;
    }
    case ControlKind::Colour:
        // The colour is offset by the name's length. If it ever equals the default, the ASSERT_NE
        // in the round-trip test reports it.
        return 0x123456 + c.name.size();
    case ControlKind::Check:
    case ControlKind::SortDirection:
        return !current.toBool();
    case ControlKind::List:
    case ControlKind::RadioGroup:
    case ControlKind::NumberList: {
        // Lists filled at opening (sort and condition fields) have no items here: any index will do.
        const int count = c.items.isEmpty() ? 10 : int(c.items.size());
        // Wraps within the item count: with ten items, index 9 becomes 0.
        return (current.toInt() + 1) % count;
    }
    case ControlKind::Text:
    case ControlKind::TextList:
        return QStringLiteral("文本 = %1").arg(c.name);
    case ControlKind::ScreenList:
        // Exactly six 0/1 characters with the first set, which screenTicks reads unchanged.
        return QStringLiteral("101011");
    case ControlKind::HotKey:
        return QStringLiteral("Alt+F11");
    }
    return {};
}

// The value's text in the file.
QString storedText(const SettingControl &c, const QVariant &value)
{
    switch (c.kind) {
    case ControlKind::Check:
    case ControlKind::SortDirection:
        // Booleans are written as "1" or "0".
        return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    case ControlKind::Text:
    case ControlKind::TextList:
    case ControlKind::ScreenList:
    case ControlKind::HotKey:
        return value.toString();
    default:
        // Other kinds are written as the plain integer. cbb_SwitchMethod is written one higher
        // than its list index, so index 2 appears as "3".
        return QString::number(value.toInt() + (c.name == QStringLiteral("cbb_SwitchMethod") ? 1 : 0));
    }
}

class SettingsControlsTest : public ::testing::Test
{
protected:
    QString path() const { return dir.filePath(QStringLiteral("QLBillboard.ini")); }
    // Replaces the file with `bytes`. A failed ASSERT inside returns only from put, not from the
    // calling test.
    void put(const QByteArray &bytes) const
    {
        QFile f(path());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }

    QTemporaryDir dir;
};

// Each control alone changed, saved and read back: its own key holds the value in its stored form, and no
// other control moved (two controls on one key, or a key read into the wrong field, show up here).
TEST_F(SettingsControlsTest, EveryControlRoundTripsThroughItsOwnKey)
{
    // With no file present, these are the defaults.
    const SettingValues defaults = loadSettingValues(IniFile(path()));
    for (const SettingControl &c : settingControls()) {
        // The file is removed first, so each save starts empty and only the one control differs
        // from the defaults.
        QFile::remove(path());
        SettingValues values = defaults;
        const QVariant value = otherValue(c, defaults.value(c.name));
        // Guarantees that something really changes; otherwise a control bound to no key would pass
        // unnoticed.
        ASSERT_NE(value, defaults.value(c.name)) << c.name.toStdString();
        values[c.name] = value;
        {
            IniFile ini(path());
            saveSettingValues(ini, values);
        }
        const IniFile ini(path());
        const SettingKey &key = *c.key;
        // The "<missing>" fallback makes a key that was never written fail the comparison.
        EXPECT_EQ(ini.readString(key.writtenSection, key.writtenName, QStringLiteral("<missing>")),
                  storedText(c, value))
            << c.name.toStdString() << " in [" << key.writtenSection.toStdString() << "] "
            << key.writtenName.toStdString();
        const SettingValues back = loadSettingValues(ini);
        // The whole map is compared, so a save that moved any other control is caught.
        for (auto it = values.cbegin(); it != values.cend(); ++it)
            EXPECT_EQ(back.value(it.key()), it.value())
                << "after changing " << c.name.toStdString() << ": " << it.key().toStdString();
    }
}

TEST_F(SettingsControlsTest, KeysWithTheirOwnFormsAndPlaces)
{
    SettingValues values = loadSettingValues(IniFile(path()));
    values[QStringLiteral("ImageStyle")] = 1;
    values[QStringLiteral("cbb_SwitchMethod")] = 2; // item "3"
    values[QStringLiteral("DateTimeformat")] = QStringLiteral("hh:mm");
    values[QStringLiteral("grid_left")] = 1200;
    values[QStringLiteral("grid_top")] = -5;
    values[QStringLiteral("hk_switch")] = QStringLiteral("Ctrl+F11");
    values[QStringLiteral("rb_asec")] = false;
    {
        IniFile ini(path());
        saveSettingValues(ini, values);
    }
    QFile f(path());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray text = f.readAll();
    // Whole lines with their CRLF ends are searched, which pins each key's exact written spelling
    // and section. For example, grid_top is written as Grid_top, hk_switch as SwitchMonitor under
    // [Hotkey], and rb_asec false as Asec=0. The default screen mask is written too.
    for (const char *line :
         {"[BK]\r\nImageStyle=1\r\n", "\r\ncbb_SwitchMethod=3\r\n", "\r\nDateTimeFormat=hh:mm\r\n",
          "\r\ngrid_left=1200\r\n", "\r\nGrid_top=-5\r\n", "[Hotkey]\r\nSwitchMonitor=Ctrl+F11\r\n",
          "\r\nAsec=0\r\n", "\r\nShow=111111\r\n"})
        EXPECT_TRUE(text.contains(line)) << line;
    // ImageStyle goes to [BK] only, not to [system].
    EXPECT_FALSE(IniFile(path()).hasKey(u"system", u"ImageStyle"));
}

TEST_F(SettingsControlsTest, MissingFileShowsTheBoardDefaultsAndOkWritesThemUnchanged)
{
    const SettingValues values = loadSettingValues(IniFile(path()));
    // settingValues turns a BoardSettings into dialog values, so a missing file shows exactly the
    // board's defaults.
    EXPECT_EQ(values, settingValues(BoardSettings{}));
    EXPECT_EQ(values.value(QStringLiteral("cbb_SwitchMethod")), 0);
    EXPECT_EQ(values.value(QStringLiteral("hk_switch")), QStringLiteral("F10"));
    EXPECT_EQ(values.value(QStringLiteral("cb_ShowOnlyshowed")), true);
    {
        IniFile ini(path());
        saveSettingValues(ini, values);
    }
    // Saving the untouched defaults and reading them as board settings gives back the default
    // BoardSettings.
    EXPECT_EQ(loadBoardSettings(IniFile(path())), BoardSettings{});
}

TEST_F(SettingsControlsTest, BlackHeaderOverBlackGridTextShowsTheDesignHeaderColour)
{
    // A stored header colour of 0 shows as 0xFFFF00 when the grid font colour is 0 or absent, and
    // stays 0 when the font colour is anything else. Non-zero values show as stored.
    const struct
    {
        const char *file;
        int shown;
    } cases[] = {
        {"[system]\nGridHeaderColor=0\n", 0xFFFF00},
        {"[system]\nGridHeaderColor=0\n[Grid]\nShowGrid_FontColor=0\n", 0xFFFF00},
        {"[system]\nGridHeaderColor=0\n[Grid]\nShowGrid_FontColor=255\n", 0},
        {"[system]\nGridHeaderColor=5\n", 5},
    };
    for (const auto &c : cases) {
        // Each case overwrites the file completely.
        put(c.file);
        EXPECT_EQ(loadSettingValues(IniFile(path())).value(QStringLiteral("GridHeaderColor")), c.shown)
            << c.file;
    }
}

// The font buttons write their sections while the dialog is open; OK must not put the old fonts back.
TEST_F(SettingsControlsTest, SaveKeepsWhatWasWrittenWhileTheDialogWasOpen)
{
    IniFile ini(path());
    const SettingValues values = loadSettingValues(ini);
    // These writes go through the same IniFile after loading. Reading "SYSTEM" back as "system"
    // also shows that section names match without case.
    ini.writeInteger(u"Grid", u"ShowGrid_FontSize", 20);
    ini.writeInteger(u"SYSTEM", u"titlefontsize", 40);
    ini.writeString(u"title1", u"FontName", u"Sans");
    saveSettingValues(ini, values);
    const IniFile again(path());
    EXPECT_EQ(again.readInteger(u"Grid", u"ShowGrid_FontSize", 0), 20);
    EXPECT_EQ(again.readInteger(u"system", u"titlefontsize", 0), 40);
    EXPECT_EQ(again.readString(u"title1", u"FontName", {}), QStringLiteral("Sans"));
}

TEST(SettingsControls, NamesAndKeysAreUniqueAndOnlyTheBackgroundControlsRebuild)
{
    QSet<QString> names, keys, rebuilding;
    for (const SettingControl &c : settingControls()) {
        EXPECT_FALSE(names.contains(c.name)) << c.name.toStdString();
        names << c.name;
        // Same lowercased "section/name" form as the key-table test, so two controls can never
        // share a key.
        const QString key = c.key->section.toLower() + u'/' + c.key->name.toLower();
        EXPECT_FALSE(keys.contains(key)) << key.toStdString();
        keys << key;
        if (c.rebuildsBackground)
            rebuilding << c.name;
        if (c.kind == ControlKind::Number || c.kind == ControlKind::NumberList) {
            EXPECT_LE(c.min, c.max) << c.name.toStdString();
        }
    }
    // Exactly these eight controls rebuild the background.
    EXPECT_EQ(rebuilding, (QSet<QString>{"grid_left", "grid_top", "grid_width", "grid_height", "panel_color1",
                                         "panel_color2", "ColorStyle", "ImageStyle"}));
}

// Ranges a board can show: at least one row per page, the marquee delay the reader accepts, picture
// numbers within the picture list.
TEST(SettingsControls, RangesMatchWhatTheBoardAccepts)
{
    const struct
    {
        const char *name;
        int min;
        int max;
    } cases[] = {
        {"grid_rowCnt", 1, 1000},    {"MarqueeDelay", 5, 100}, {"MarqueeStep", 1, 5},
        {"refresh_inteval", 2, 100}, {"cbb_imgIndex1", 0, 17}, {"cbb_imgIndex9", 0, 17},
        {"grid_width", 1, 32767},
    };
    for (const auto &c : cases) {
        const SettingControl *control = settingControl(QString::fromUtf8(c.name));
        ASSERT_TRUE(control) << c.name;
        EXPECT_EQ(control->min, c.min) << c.name;
        EXPECT_EQ(control->max, c.max) << c.name;
    }
    // Boolean_index offers one item for each process picture.
    EXPECT_EQ(settingControl(QStringLiteral("Boolean_index"))->items.size(), kProcessPictureCount);
}

TEST(SettingsControls, ScreenTicksNeedExactlySixCharactersAndAlwaysKeepTheGrid)
{
    const struct
    {
        const char *mask;
        QList<bool> ticks;
    } cases[] = {
        {"111111", {true, true, true, true, true, true}},
        {"011000", {true, true, true, false, false, false}},
        {"000001", {true, false, false, false, false, true}},
        {"11111", {true, false, false, false, false, false}},
        {"1111111", {true, false, false, false, false, false}},
        {"", {true, false, false, false, false, false}},
        {"1x1y11", {true, false, true, false, true, true}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(screenTicks(QString::fromUtf8(c.mask)), c.ticks) << c.mask;
    // screenMask writes ticks back, so a five-character mask comes out as "100000".
    EXPECT_EQ(screenMask(screenTicks(QStringLiteral("11111"))), QStringLiteral("100000"));
    EXPECT_EQ(screenMask({true, false, true, true, false, true}), QStringLiteral("101101"));
}

TEST(SettingsControls, HotKeyKeepsOneModifierAndOtherwiseBecomesCtrl)
{
    // No modifier becomes Ctrl, a single modifier is kept, and with several modifiers only Ctrl
    // remains.
    const struct
    {
        QKeyCombination typed;
        const char *text;
    } cases[] = {
        {QKeyCombination(Qt::Key_F11), "Ctrl+F11"},
        {QKeyCombination(Qt::ShiftModifier, Qt::Key_F11), "Shift+F11"},
        {QKeyCombination(Qt::ControlModifier, Qt::Key_F10), "Ctrl+F10"},
        {QKeyCombination(Qt::AltModifier, Qt::Key_A), "Alt+A"},
        {QKeyCombination(Qt::ControlModifier | Qt::AltModifier, Qt::Key_F9), "Ctrl+F9"},
        {QKeyCombination(Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier, Qt::Key_Z), "Ctrl+Z"},
    };
    for (const auto &c : cases) {
        const QKeyCombination key = normalizedHotKey(c.typed);
        EXPECT_EQ(hotKeyText(key), QString::fromUtf8(c.text)) << c.text;
        // The board binds what the dialog stores.
        EXPECT_EQ(switchMonitorShortcut(hotKeyText(key)), QKeySequence(key)) << c.text;
    }
}

} // namespace
