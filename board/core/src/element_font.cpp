/*
 * Reads, writes and defaults the font and text effect of one board element, kept as one INI
 * section plus an optional JPEG texture file named after that section in a given folder.
 * designElementFont supplies built-in effect defaults by element name. loadElementFont lays the
 * section's keys over a current value, clamping each range, and loads the texture picture when the
 * texture flag is set. saveElementFont writes or removes the picture first, so a picture failure
 * throws before any key changes, and then writes all keys in one batch. findFileIgnoringCase lets
 * the texture file match in any letter case.
 */
#include "board_core/element_font.h"

#include "board_paint/background.h"
#include "settings/atomic_file.h"
#include "settings/ini_file.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImageWriter>
#include <QLoggingCategory>

#include <algorithm>

namespace qlkb::board {

Q_LOGGING_CATEGORY(lcFonts, "qlkb.board.fonts")

namespace {

// The texture file of a section is the section name plus ".jpg", e.g. section "title1" gives
// "title1.jpg".
QString textureFileName(QStringView section)
{
    return section.toString() + QStringLiteral(".jpg");
}

} // namespace

// Element names compare case-insensitively; any name not listed below keeps the StoredTextEffect
// defaults unchanged.
ElementFont designElementFont(QStringView element)
{
    ElementFont value;
    StoredTextEffect &e = value.effect;
    const auto is = [element](const char *name) {
        return element.compare(QLatin1String(name), Qt::CaseInsensitive) == 0;
    };
    if (is("title1")) {
        e.shadow = true;
        e.gradual = true;
        e.gradualEndColor = 255;
    } else if (is("title2") || is("PageInfo")) {
        e.gradual = true;
        e.gradualStartColor = 33023;
        e.gradualEndColor = 33023;
    } else if (is("TotalOrder")) {
        e.shadow = true;
        e.gradual = true;
        e.gradualStartColor = 16711680;
        e.gradualEndColor = 16711808;
    } else if (is("TotalQualify")) {
        e.shadow = true;
        e.gradual = true;
        e.gradualStyle = 4;
        e.gradualStartColor = 32768;
        e.gradualEndColor = 65280;
    }
    return value;
}

// Returns the exact name when it exists, otherwise the first file (hidden ones included, sorted by
// name) equal to it ignoring case, otherwise an empty string.
QString findFileIgnoringCase(const QString &folder, const QString &name)
{
    const QDir dir(folder);
    if (dir.exists(name))
        return dir.filePath(name);
    const QStringList entries = dir.entryList(QDir::Files | QDir::Hidden, QDir::Name);
    for (const QString &entry : entries)
        if (entry.compare(name, Qt::CaseInsensitive) == 0)
            return dir.filePath(entry);
    return {};
}

// The effect starts from `current`, so an absent key keeps current's value. The font fields do
// not: an absent key gives the fixed defaults below (size 48, colour 0, no style), whatever
// `current` held.
ElementFont loadElementFont(const settings::IniFile &ini, const QString &folder, QStringView section,
                            const ElementFont &current)
{
    ElementFont value = current;
    StoredFont &font = value.font;
    font.name = ini.readString(section, u"FontName", QStringLiteral("宋体"));
    // A stored size outside kMinFontSize..kMaxFontSize is pulled to the nearer bound.
    font.size = std::clamp(ini.readInteger(section, u"FontSize", 48), kMinFontSize, kMaxFontSize);
    font.color = ini.readInteger(section, u"FontColor", 0);
    font.style = fontStyleFromText(ini.readString(section, u"FontStyle", QStringLiteral("[]")));

    StoredTextEffect &e = value.effect;
    // Each helper reads one key, using the field's present value as the default, so a missing key
    // leaves the field as it was; `integer` also clamps, e.g. Alpha 150 becomes 100.
    const auto integer = [&](const char16_t *key, int &field, int min, int max) {
        field = std::clamp(ini.readInteger(section, key, field), min, max);
    };
    const auto colour = [&](const char16_t *key, qint32 &field) {
        field = ini.readInteger(section, key, field);
    };
    const auto boolean = [&](const char16_t *key, bool &field) { field = ini.readBool(section, key, field); };
    integer(u"Alpha", e.alpha, 0, 100);
    integer(u"Blur", e.blur, 0, 100);
    integer(u"Noise", e.noise, 0, 255);
    integer(u"Spray", e.spray, 0, 100);
    integer(u"Angle", e.angle, -360, 360);
    boolean(u"Outline", e.outline);
    boolean(u"HorzMirror", e.horzMirror);
    boolean(u"VertMirror", e.vertMirror);
    boolean(u"Shadow", e.shadow);
    integer(u"ShadowAlpha", e.shadowAlpha, 0, 100);
    integer(u"ShadowBlur", e.shadowBlur, 0, 100);
    colour(u"ShadowColor", e.shadowColor);
    integer(u"ShadowOffsetX", e.shadowOffsetX, -20, 20);
    integer(u"ShadowOffsetY", e.shadowOffsetY, -20, 20);
    boolean(u"Gradual", e.gradual);
    colour(u"GradualStartColor", e.gradualStartColor);
    colour(u"GradualEndColor", e.gradualEndColor);
    // A style or mode the effect does not know counts as the first one.
    e.gradualStyle = ini.readInteger(section, u"GradualStyle", e.gradualStyle);
    if (e.gradualStyle < 0 || e.gradualStyle > 5)
        e.gradualStyle = 0;
    boolean(u"Texture", e.texture);
    e.textureMode = ini.readInteger(section, u"TextureMode", e.textureMode);
    if (e.textureMode < 0 || e.textureMode > 3)
        e.textureMode = 0;

    // A picture is looked for only when the texture flag is on. If no file is found, or the file
    // cannot be read, texturePicture stays as it was in `current`; an unreadable file also logs a
    // warning.
    if (e.texture) {
        const QString file = findFileIgnoringCase(folder, textureFileName(section));
        if (!file.isEmpty()) {
            QString error;
            const QImage picture = paint::loadPicture(file, &error);
            if (picture.isNull())
                qCWarning(lcFonts).noquote()
                    << "texture picture" << file << "cannot be read; kept the plain font";
            else
                value.texturePicture = picture;
        }
    }
    return value;
}

void saveElementFont(settings::IniFile &ini, const QString &folder, QStringView section,
                     const ElementFont &value)
{
    // The picture first: when it cannot be saved, nothing of the section changes.
    const QString fileName = textureFileName(section);
    if (!value.texturePicture.isNull()) {
        // The JPEG is encoded in memory first, so a conversion failure throws before any file on
        // disk is touched.
        QByteArray jpeg;
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "jpg");
        if (!writer.write(value.texturePicture))
            throw TextureSaveError("cannot convert the texture picture to JPEG: " +
                                   writer.errorString().toStdString());
        // Replace a copy under another letter case too, so exactly one picture file remains.
        const QString old = findFileIgnoringCase(folder, fileName);
        const QString target = QDir(folder).filePath(fileName);
        // An empty error string means the write succeeded.
        const QString error = settings::writeFileAtomically(target, jpeg);
        if (!error.isEmpty())
            throw TextureSaveError("cannot save the texture picture " + target.toStdString() + ": " +
                                   error.toStdString());
        // The old copy is removed only after the new file is in place, and only when its path
        // differs; the same path was already replaced by the write.
        if (!old.isEmpty() && old != target)
            QFile::remove(old);
    } else {
        // With no picture, every case variant of the file is deleted. The lookup repeats because
        // it returns one match at a time. A removal that fails throws before the INI is touched.
        for (QString old = findFileIgnoringCase(folder, fileName); !old.isEmpty();
             old = findFileIgnoringCase(folder, fileName)) {
            if (!QFile::remove(old))
                throw TextureSaveError("cannot remove the cleared texture picture " + old.toStdString());
        }
    }

    const StoredFont &font = value.font;
    const StoredTextEffect &e = value.effect;
    // All keys are gathered in one batch and committed together at the end.
    settings::IniFile::Batch batch(ini);
    ini.writeInteger(section, u"FontSize", font.size);
    ini.writeString(section, u"FontName", font.name);
    ini.writeInteger(section, u"FontColor", font.color);
    ini.writeString(section, u"FontStyle", fontStyleToText(font.style));
    ini.writeInteger(section, u"Alpha", e.alpha);
    ini.writeInteger(section, u"Blur", e.blur);
    ini.writeInteger(section, u"Noise", e.noise);
    ini.writeInteger(section, u"Spray", e.spray);
    ini.writeInteger(section, u"Angle", e.angle);
    ini.writeBool(section, u"Outline", e.outline);
    ini.writeBool(section, u"HorzMirror", e.horzMirror);
    ini.writeBool(section, u"VertMirror", e.vertMirror);
    ini.writeBool(section, u"Shadow", e.shadow);
    ini.writeInteger(section, u"ShadowAlpha", e.shadowAlpha);
    ini.writeInteger(section, u"ShadowBlur", e.shadowBlur);
    ini.writeInteger(section, u"ShadowColor", e.shadowColor);
    ini.writeInteger(section, u"ShadowOffsetX", e.shadowOffsetX);
    ini.writeInteger(section, u"ShadowOffsetY", e.shadowOffsetY);
    ini.writeBool(section, u"Gradual", e.gradual);
    ini.writeInteger(section, u"GradualStartColor", e.gradualStartColor);
    ini.writeInteger(section, u"GradualEndColor", e.gradualEndColor);
    ini.writeInteger(section, u"GradualStyle", e.gradualStyle);
    ini.writeBool(section, u"Texture", e.texture);
    ini.writeInteger(section, u"TextureMode", e.textureMode);
    batch.commit();
}

// Directory of the executable, always ending in '/', so a file name can be appended directly.
QString programFolder()
{
    QString folder = QCoreApplication::applicationDirPath();
    if (!folder.endsWith(u'/'))
        folder += u'/';
    return folder;
}

} // namespace qlkb::board
