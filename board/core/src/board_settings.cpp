/*
 * Reads and writes the board's settings through the settingKeys() table. Each entry gives a
 * section, a name, a type, a fallback and a range, and gets or sets its member of BoardSettings.
 * Reading uses the fallback when the file lacks a key, and it can clamp integers to the key's
 * range. Writing groups every key and both grid fonts in one Batch and commits it at the end. The
 * two grid fonts are kept outside the table as prefixed font keys.
 */
#include "board_core/board_settings.h"

#include "board_core/setting_keys.h"
#include "settings/ini_file.h"

#include <algorithm>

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
    // An enum value outside the listed cases gives an empty name.
    return {};
}

BoardSettings::BoardSettings()
{
    // Each member that has a key starts at that key's fallback, the same value read falls back to
    // when the file lacks the key.
    for (const SettingKey &key : settingKeys())
        key.set(*this, key.fallback);
}

namespace {

// Board clamps each integer into its key's range, and AsStored keeps the value in the file. For
// example, a stored 5000 with range 0..1000 reads as 1000 under Board and as 5000 under AsStored.
enum class Range { Board, AsStored };

BoardSettings read(const settings::IniFile &ini, Range range)
{
    BoardSettings s;
    for (const SettingKey &key : settingKeys()) {
        switch (key.type) {
        case SettingType::Integer: {
            const qint32 value = ini.readInteger(key.section, key.name, key.fallback.toInt());
            key.set(s, range == Range::Board ? std::clamp(value, key.range.min, key.range.max) : value);
            break;
        }
        case SettingType::Boolean:
            key.set(s, ini.readBool(key.section, key.name, key.fallback.toBool()));
            break;
        case SettingType::Text:
            key.set(s, ini.readString(key.section, key.name, key.fallback.toString()));
            break;
        }
    }
    // The grid fonts come after the table, so they replace whatever the table set for these
    // members.
    s.gridFont = readPrefixedFont(ini, u"Grid", u"ShowGrid");
    s.gridHeaderFont = readPrefixedFont(ini, u"GridHeader", u"cxStyle_header");
    return s;
}

} // namespace

BoardSettings loadBoardSettings(const settings::IniFile &ini)
{
    return read(ini, Range::Board);
}

BoardSettings readStoredBoardSettings(const settings::IniFile &ini)
{
    return read(ini, Range::AsStored);
}

void saveBoardSettings(settings::IniFile &ini, const BoardSettings &s)
{
    settings::IniFile::Batch batch(ini);
    for (const SettingKey &key : settingKeys()) {
        // Keys marked as not written are read but never saved. A written key may go to another
        // section or name than the one it is read from.
        if (!key.written)
            continue;
        const QVariant value = key.get(s);
        switch (key.type) {
        case SettingType::Integer:
            ini.writeInteger(key.writtenSection, key.writtenName, value.toInt());
            break;
        case SettingType::Boolean:
            ini.writeBool(key.writtenSection, key.writtenName, value.toBool());
            break;
        case SettingType::Text:
            ini.writeString(key.writtenSection, key.writtenName, value.toString());
            break;
        }
    }
    writePrefixedFont(ini, u"Grid", u"ShowGrid", s.gridFont);
    writePrefixedFont(ini, u"GridHeader", u"cxStyle_header", s.gridHeaderFont);
    // Every write above goes through the same batch and is committed only at this point.
    batch.commit();
}

} // namespace qlkb::board
