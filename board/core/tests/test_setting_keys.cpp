// What the key table guarantees to the file, the board and the settings dialog.
#include "board_core/setting_keys.h"

#include "board_core/board_settings.h"
#include "board_core/settings_controls.h"

#include <QSet>
#include <gtest/gtest.h>

using namespace qlkb::board;

namespace {

// Label for failure messages, in the form "[section] name".
std::string nameOf(const SettingKey &key)
{
    return ("[" + key.section + "] " + key.name).toStdString();
}

// A written spelling that differs from the read one in more than letter case would be another key.
TEST(SettingKeys, EachKeyOnceAndWrittenAsTheSameKey)
{
    // Keys are compared with section and name lowercased, so two entries that differ only in case
    // count as duplicates.
    QSet<QString> seen;
    for (const SettingKey &key : settingKeys()) {
        const QString id = key.section.toLower() + u'/' + key.name.toLower();
        EXPECT_FALSE(seen.contains(id)) << nameOf(key);
        seen << id;
        EXPECT_EQ(key.writtenSection.compare(key.section, Qt::CaseInsensitive), 0) << nameOf(key);
        EXPECT_EQ(key.writtenName.compare(key.name, Qt::CaseInsensitive), 0) << nameOf(key);
    }
}

TEST(SettingKeys, DefaultsHaveTheKeysTypeAndLieInTheirRange)
{
    const BoardSettings defaults;
    for (const SettingKey &key : settingKeys()) {
        // key.get reads this key's value out of the default BoardSettings; it is compared with the
        // table's fallback at the end of the loop.
        const QVariant held = key.get(defaults);
        switch (key.type) {
        case SettingType::Integer:
            // ASSERT rather than EXPECT: if the fallback is not an int, the toInt calls below
            // would test a meaningless number, so the whole test stops.
            ASSERT_EQ(key.fallback.typeId(), QMetaType::Int) << nameOf(key);
            EXPECT_LE(key.range.min, key.range.max) << nameOf(key);
            EXPECT_TRUE(key.range.contains(key.fallback.toInt())) << nameOf(key);
            break;
        case SettingType::Boolean:
            EXPECT_EQ(key.fallback.typeId(), QMetaType::Bool) << nameOf(key);
            break;
        case SettingType::Text:
            EXPECT_EQ(key.fallback.typeId(), QMetaType::QString) << nameOf(key);
            break;
        }
        // A default-constructed BoardSettings holds exactly the table's defaults.
        EXPECT_EQ(held, key.fallback) << nameOf(key);
    }
}

// The dialog shows each key's default as it is, and what its control accepts the file can hold.
TEST(SettingKeys, ControlsAcceptTheirDefaultAndStoreWhatTheFileKeeps)
{
    // Keys that have no dialog control are skipped.
    for (const SettingKey &key : settingKeys()) {
        if (!key.control)
            continue;
        const SettingControl &c = *key.control;
        const std::string name = c.name.toStdString();
        // Compared by address: the control must point back to the very table entry that owns it.
        EXPECT_EQ(c.key, &key) << name;
        // Each control kind needs a matching key type. Ticks and sort direction store booleans,
        // text-like controls store text, and the rest store integers.
        switch (c.kind) {
        case ControlKind::Check:
        case ControlKind::SortDirection:
            EXPECT_EQ(key.type, SettingType::Boolean) << name;
            break;
        case ControlKind::Text:
        case ControlKind::TextList:
        case ControlKind::ScreenList:
        case ControlKind::HotKey:
            EXPECT_EQ(key.type, SettingType::Text) << name;
            break;
        case ControlKind::Number:
        case ControlKind::NumberList:
            EXPECT_EQ(key.type, SettingType::Integer) << name;
            EXPECT_LE(c.min, c.max) << name;
            // The control's range must hold the default and lie within the key's stored range.
            // Anything the dialog accepts is then something the file may keep.
            EXPECT_TRUE((ValueRange{c.min, c.max}.contains(key.fallback.toInt()))) << name;
            EXPECT_TRUE(key.range.contains(c.min) && key.range.contains(c.max)) << name;
            break;
        case ControlKind::List:
        case ControlKind::RadioGroup:
        case ControlKind::Colour: {
            EXPECT_EQ(key.type, SettingType::Integer) << name;
            // The stored integer minus firstItemValue is the item index. For example, with
            // firstItemValue 1 and fallback 3 the default selects index 2. The subtraction is done
            // in 64 bits so it cannot overflow.
            const qint64 index = qint64(key.fallback.toInt()) - c.firstItemValue;
            // Colours and lists whose items come from the board are skipped; only fixed item lists
            // must hold the default's index.
            if (c.kind != ControlKind::Colour && c.boardItems == BoardItems::None) {
                EXPECT_GE(index, 0) << name;
                EXPECT_LT(index, c.items.size()) << name;
            }
            break;
        }
        }
    }
}

// Where the file may hold more than the dialog offers, the table says both.
TEST(SettingKeys, FileAndDialogRangesOfTheRotationAndMarquee)
{
    // stored is the key's range in the file and accepted is what the control allows. For example,
    // refresh_inteval may be stored as 1..86400 but typed only as 2..100.
    const struct
    {
        const char *control;
        ValueRange stored;
        ValueRange accepted;
    } cases[] = {
        {"refresh_inteval", {1, 86400}, {2, 100}},
        {"MarqueeStep", {1, 1000}, {1, 5}},
        {"MarqueeDelay", {5, 100}, {5, 100}},
        {"grid_rowCnt", {1, 10000}, {1, 1000}},
    };
    for (const auto &c : cases) {
        // A missing control stops the loop, since the pointer is dereferenced just below.
        const SettingControl *control = settingControl(QString::fromUtf8(c.control));
        ASSERT_TRUE(control) << c.control;
        EXPECT_EQ(control->key->range.min, c.stored.min) << c.control;
        EXPECT_EQ(control->key->range.max, c.stored.max) << c.control;
        EXPECT_EQ(control->min, c.accepted.min) << c.control;
        EXPECT_EQ(control->max, c.accepted.max) << c.control;
    }
}

// Two controls in one cell of a group would lie over each other; a caption takes the cell before its
// control (above it for the screen list).
TEST(SettingKeys, EveryControlHasACellOfItsOwn)
{
    // Each taken cell is recorded as "group/row/column", so a second claim on the same cell fails.
    QSet<QString> cells;
    const auto take = [&cells](const SettingControl &c, int row, int column) {
        const QString cell = QStringLiteral("%1/%2/%3").arg(int(c.group)).arg(row).arg(column);
        EXPECT_FALSE(cells.contains(cell)) << c.name.toStdString() << " at " << cell.toStdString();
        cells << cell;
    };
    for (const SettingControl &c : settingControls()) {
        // Tick boxes and radio groups draw their own caption, so they claim no extra cell for it.
        const bool ownCaption = c.kind == ControlKind::Check || c.kind == ControlKind::RadioGroup;
        const bool captionBeside = !ownCaption && !c.caption.isEmpty() && c.kind != ControlKind::ScreenList;
        const bool captionAbove = !ownCaption && !c.caption.isEmpty() && c.kind == ControlKind::ScreenList;
        if (captionBeside || captionAbove)
            take(c, c.row, c.column);
        // The control moves one row down under an above caption or one column right of a beside
        // caption. For example, a captioned screen list at row 2, column 0 takes 2/0 for the
        // caption and 3/0 for itself.
        const int row = captionAbove ? c.row + 1 : c.row;
        const int column = captionBeside ? c.column + 1 : c.column;
        take(c, row, column);
        // A picture preview takes the cell to the right of its control.
        if (!c.picturePreview.isEmpty())
            take(c, row, column + 1);
    }
}

} // namespace
