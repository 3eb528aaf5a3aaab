/*
 * Registers the test face from a fixed file path with the application on first use. It then builds
 * each font with merging and hinting off and checks through QFontInfo that it resolves to that
 * family. Both failure paths go through fail(), which logs before it throws.
 */
#include "test_support/test_fonts.h"

#include <QFile>
#include <QFontDatabase>
#include <QFontInfo>
#include <QStringList>
#include <QtDebug>

#include <stdexcept>

namespace qlkb::test {

namespace {

constexpr const char *kFontFile = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc";

[[noreturn]] void fail(const QString &why)
{
    const QString message =
        QStringLiteral("test font: %1 (scripts/install-deps installs fonts-noto-cjk)").arg(why);
    qCritical().noquote() << message; // a Qt Test run reports no text for an exception
    throw std::runtime_error(message.toStdString());
}

// Registers the font file with the application once; the families it holds.
const QStringList &loadedFamilies()
{
    // The static initializer runs once per process. A missing file or a failed load caches an
    // empty list, so every later call fails the same way without retrying.
    static const QStringList families = [] {
        if (!QFile::exists(QString::fromLatin1(kFontFile)))
            return QStringList();
        const int id = QFontDatabase::addApplicationFont(QString::fromLatin1(kFontFile));
        return id < 0 ? QStringList() : QFontDatabase::applicationFontFamilies(id);
    }();
    return families;
}

} // namespace

QString testFontFamily()
{
    return QStringLiteral("Noto Sans CJK SC");
}

QFont testFont(int pixelSize)
{
    if (!loadedFamilies().contains(testFontFamily()))
        fail(QStringLiteral("%1 not loaded from %2 (found: %3)")
                 .arg(testFontFamily(), QString::fromLatin1(kFontFile),
                      loadedFamilies().join(QLatin1String(", "))));
    QFont font(testFontFamily());
    font.setPixelSize(pixelSize);
    font.setStyleStrategy(QFont::NoFontMerging);
    font.setHintingPreference(QFont::PreferNoHinting);
    // QFontInfo reports the family that was actually matched, which can differ from the requested
    // one even after the file loaded.
    const QFontInfo resolved(font);
    if (resolved.family() != testFontFamily())
        fail(QStringLiteral("%1 resolves to %2").arg(testFontFamily(), resolved.family()));
    return font;
}

} // namespace qlkb::test
