/*
 * Grabs the widget to <name>.png in $QLKB_GRAB_DIR; when the variable is unset or empty, nothing
 * is grabbed.
 */
#include "test_support/review_pictures.h"

#include <QDir>
#include <QWidget>

namespace qlkb::test {

void grabForReview(QWidget *widget, const QString &name)
{
    const QString dir = qEnvironmentVariable("QLKB_GRAB_DIR");
    if (!dir.isEmpty())
        widget->grab().save(QDir(dir).filePath(name + QStringLiteral(".png")));
}

} // namespace qlkb::test
