#pragma once
// Fonts and font effects of the board's text elements (titles, clock, page label, marquee, totals), each
// kept in a section of QLBillboard.ini named after the element, and the effect's texture picture, kept
// beside the program as the section name + ".jpg".

#include "board_core/stored_font.h"

#include <QImage>
#include <QString>
#include <QStringView>
#include <stdexcept>

namespace qlkb::settings {
class IniFile;
}

namespace qlkb::board {

// The effect as stored: colours are stored colour values (see StoredFont::color).
struct StoredTextEffect
{
    int alpha = 100; // percent 0..100
    int blur = 0;    // 0..100
    int noise = 0;   // 0..255
    int spray = 0;   // 0..100
    int angle = 0;   // degrees -360..360
    bool outline = false;
    bool horzMirror = false;
    bool vertMirror = false;
    bool shadow = false;
    int shadowAlpha = 70; // percent 0..100
    int shadowBlur = 80;  // 0..100
    qint32 shadowColor = 4473924;
    int shadowOffsetX = 2; // pixels -20..20
    int shadowOffsetY = 2;
    bool gradual = false;
    qint32 gradualStartColor = 16777215;
    qint32 gradualEndColor = 0;
    int gradualStyle = 0; // 0..5
    bool texture = false;
    int textureMode = 0; // 0..3
    bool operator==(const StoredTextEffect &) const = default;
};

struct ElementFont
{
    StoredFont font{QStringLiteral("宋体"), 48, 0, {}};
    StoredTextEffect effect;
    QImage texturePicture; // null: no picture
};

// What an element shows before any stored key applies: 宋体 48 and the element's designed effect
// ("title1", "title2", "PageInfo", "TotalOrder", "TotalQualify" have their own; the rest the plain one).
// Element names compare without regard to letter case.
ElementFont designElementFont(QStringView element);

// Reads section `section`: the font keys with the defaults 宋体, 48, 0, "[]"; each effect key with the
// value in `current` as its default, pulled into its range; and, when the texture is on, the picture
// `folder` + section + ".jpg" (file name matched without regard to letter case). A missing or
// unreadable picture leaves the picture of `current` (logged when it is unreadable).
ElementFont loadElementFont(const settings::IniFile &ini, const QString &folder, QStringView section,
                            const ElementFont &current);

class TextureSaveError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Writes the font and effect keys of `section` and the texture picture as a JPEG file, or removes the
// picture file when `value` has no picture. The keys are written together or not at all: a picture that
// cannot be saved throws TextureSaveError before any key is written; a refused write throws
// settings::IniWriteError.
void saveElementFont(settings::IniFile &ini, const QString &folder, QStringView section,
                     const ElementFont &value);

// The file in `folder` whose name equals `name` without regard to letter case: the exact name when it
// exists, else the first such file in name order, else empty.
QString findFileIgnoringCase(const QString &folder, const QString &name);

// The program's folder with a trailing "/" (no length limit). Needs a QCoreApplication.
QString programFolder();

} // namespace qlkb::board
