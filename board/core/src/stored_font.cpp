/*
 * Converts stored font data in several forms: the style flags to and from a bracketed text list, a
 * StoredFont into a QFont, and four INI keys sharing a prefix into and out of a StoredFont.
 */
#include "board_core/stored_font.h"

#include "settings/ini_file.h"

#include <algorithm>

namespace qlkb::board {

QString fontStyleToText(FontStyle style)
{
    QStringList members;
    if (style.bold)
        members << QStringLiteral("fsBold");
    if (style.italic)
        members << QStringLiteral("fsItalic");
    if (style.underline)
        members << QStringLiteral("fsUnderline");
    if (style.strikeOut)
        members << QStringLiteral("fsStrikeOut");
    // Bold with underline gives "[fsBold,fsUnderline]"; no flags give "[]".
    return u'[' + members.join(u',') + u']';
}

FontStyle fontStyleFromText(QStringView text)
{
    // Plain substring checks, so the order, separators and brackets don't matter, and empty text
    // gives no flags.
    return FontStyle{text.contains(u"fsBold"), text.contains(u"fsItalic"), text.contains(u"fsUnderline"),
                     text.contains(u"fsStrikeOut")};
}

QFont toQFont(const StoredFont &stored)
{
    QFont font(stored.name);
    // The size is clamped to kMinFontSize..kMaxFontSize.
    font.setPointSize(std::clamp(stored.size, kMinFontSize, kMaxFontSize));
    font.setBold(stored.style.bold);
    font.setItalic(stored.style.italic);
    font.setUnderline(stored.style.underline);
    font.setStrikeOut(stored.style.strikeOut);
    return font;
}

StoredFont readPrefixedFont(const settings::IniFile &ini, QStringView section, QStringView prefix)
{
    // Prefix "Grid" reads Grid_FontName, Grid_FontSize, Grid_FontColor and Grid_FontStyle.
    const QString p = prefix.toString();
    StoredFont font;
    // A missing key falls back to a default StoredFont's value; a missing style falls back to
    // "[]", which gives no flags.
    font.name = ini.readString(section, p + QLatin1String("_FontName"), font.name);
    // Clamped on read, while writePrefixedFont writes the size as given.
    font.size = std::clamp(ini.readInteger(section, p + QLatin1String("_FontSize"), font.size), kMinFontSize,
                           kMaxFontSize);
    font.color = ini.readInteger(section, p + QLatin1String("_FontColor"), font.color);
    font.style =
        fontStyleFromText(ini.readString(section, p + QLatin1String("_FontStyle"), QStringLiteral("[]")));
    return font;
}

void writePrefixedFont(settings::IniFile &ini, QStringView section, QStringView prefix,
                       const StoredFont &font)
{
    const QString p = prefix.toString();
    // The four writes go through one Batch, committed after the last one.
    settings::IniFile::Batch batch(ini);
    ini.writeString(section, p + QLatin1String("_FontName"), font.name);
    ini.writeInteger(section, p + QLatin1String("_FontSize"), font.size);
    ini.writeInteger(section, p + QLatin1String("_FontColor"), font.color);
    ini.writeString(section, p + QLatin1String("_FontStyle"), fontStyleToText(font.style));
    batch.commit();
}

} // namespace qlkb::board
