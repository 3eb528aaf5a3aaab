/*
 * Wraps the caller's monitor array as the screens member of screens.json in `dir`, then selects
 * the offscreen platform with that file as its configuration. A failed open or write returns
 * before the variable is touched.
 */
#include "test_support/offscreen_screens.h"

#include <QDir>
#include <QFile>

namespace qlkb::test {

bool useOffscreenScreens(const QString &dir, const QByteArray &screens)
{
    const QString config = QDir(dir).filePath(QStringLiteral("screens.json"));
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly) || file.write("{\"screens\": " + screens + "}") < 0)
        return false;
    file.close();
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + config.toUtf8());
    return true;
}

} // namespace qlkb::test
