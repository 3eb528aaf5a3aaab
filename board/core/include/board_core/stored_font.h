#pragma once
// Fonts as the settings file stores them: name, size in points, colour value, style text.

#include <QFont>
#include <QString>
#include <QStringView>

namespace qlkb::settings {
class IniFile;
}

namespace qlkb::board {

struct FontStyle
{
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strikeOut = false;
    bool operator==(const FontStyle &) const = default;
};

// "[" + the present members of fsBold, fsItalic, fsUnderline, fsStrikeOut in that order, joined by "," + "]".
QString fontStyleToText(FontStyle style);
// A member is present when its name occurs anywhere in the text, letter case as written.
FontStyle fontStyleFromText(QStringView text);

inline constexpr int kMinFontSize = 1;
inline constexpr int kMaxFontSize = 1000;

struct StoredFont
{
    QString name = QStringLiteral("宋体");
    int size = 9;     // points, kMinFontSize..kMaxFontSize
    qint32 color = 0; // colour value: RGB with red in the low byte, negative for a system colour
    FontStyle style;
    bool operator==(const StoredFont &) const = default;
};

// The font as Qt draws it (family, point size, style); the colour stays with the caller.
QFont toQFont(const StoredFont &font);

// The four keys Prefix + "_FontName", "_FontSize", "_FontColor", "_FontStyle" of a section, defaults
// "宋体", 9, 0, "[]" (the grid's content and header fonts).
StoredFont readPrefixedFont(const settings::IniFile &ini, QStringView section, QStringView prefix);
void writePrefixedFont(settings::IniFile &ini, QStringView section, QStringView prefix,
                       const StoredFont &font);

} // namespace qlkb::board
