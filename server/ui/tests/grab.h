#pragma once

#include <QDir>
#include <QWidget>

// Saves a picture of `widget` as <name>.png in $QLKB_GRAB_DIR, when that is set, for a look by eye.
inline void grabForReview(QWidget *widget, const QString &name)
{
    const QString dir = qEnvironmentVariable("QLKB_GRAB_DIR");
    if (!dir.isEmpty())
        widget->grab().save(QDir(dir).filePath(name + QStringLiteral(".png")));
}
