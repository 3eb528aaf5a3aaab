/*
 * Converts font descriptions between FontSpec, QFont and INI values. Styles are stored as a
 * bracketed text set such as "[fsBold,fsItalic]". The prefixed read and write functions store one
 * font as "<prefix>_FontName", "_FontSize", "_FontColor" and "_FontStyle", so several fonts can
 * share a section.
 */
#include "board/font_spec.h"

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
    // E.g. bold plus underline gives "[fsBold,fsUnderline]"; no style gives "[]".
    return u'[' + members.join(u',') + u']';
}

FontStyle fontStyleFromText(QStringView text)
{
    // Members match by substring, so order and separators do not matter and unknown members are
    // ignored.
    return FontStyle{text.contains(u"fsBold"), text.contains(u"fsItalic"), text.contains(u"fsUnderline"),
                     text.contains(u"fsStrikeOut")};
}

QFont toQFont(const FontSpec &spec)
{
    QFont font(spec.name);
    font.setPointSize(std::clamp(spec.size, MinFontSize, MaxFontSize));
    font.setBold(spec.style.bold);
    font.setItalic(spec.style.italic);
    font.setUnderline(spec.style.underline);
    font.setStrikeOut(spec.style.strikeOut);
    return font;
}

// Missing keys keep FontSpec's defaults for name, size and colour. The style has no default from
// FontSpec: a missing style means no style, and the size is clamped to MinFontSize..MaxFontSize.
FontSpec readPrefixedFont(const settings::IniFile &ini, QStringView section, QStringView prefix)
{
    const QString p = prefix.toString();
    FontSpec font;
    font.name = ini.readString(section, p + QLatin1String("_FontName"), font.name);
    font.size = std::clamp(ini.readInteger(section, p + QLatin1String("_FontSize"), font.size), MinFontSize,
                           MaxFontSize);
    font.color = ini.readInteger(section, p + QLatin1String("_FontColor"), font.color);
    font.style =
        fontStyleFromText(ini.readString(section, p + QLatin1String("_FontStyle"), QStringLiteral("[]")));
    return font;
}

void writePrefixedFont(settings::IniFile &ini, QStringView section, QStringView prefix, const FontSpec &font)
{
    const QString p = prefix.toString();
    // The four keys are committed together as one batch.
    settings::IniFile::Batch batch(ini);
    ini.writeString(section, p + QLatin1String("_FontName"), font.name);
    ini.writeInteger(section, p + QLatin1String("_FontSize"), font.size);
    ini.writeInteger(section, p + QLatin1String("_FontColor"), font.color);
    ini.writeString(section, p + QLatin1String("_FontStyle"), fontStyleToText(font.style));
    batch.commit();
}

} // namespace qlkb::board
