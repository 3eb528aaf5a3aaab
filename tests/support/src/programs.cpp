/*
 * Joins the program name to $QLKB_BIN_DIR, or to the compiled-in build bin folder when that is
 * unset.
 */
#include "test_support/programs.h"

#include <QDir>

namespace qlkb::test {

QString programPath(const QString &name)
{
    const QString folder = qEnvironmentVariable("QLKB_BIN_DIR", QStringLiteral(QLKB_BUILD_BIN_DIR));
    return QDir(folder).filePath(name);
}

} // namespace qlkb::test
