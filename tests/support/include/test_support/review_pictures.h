#pragma once

#include <QString>

class QWidget;

namespace qlkb::test {

// Saves a picture of `widget` as <name>.png in $QLKB_GRAB_DIR, when that is set, for a look by eye.
void grabForReview(QWidget *widget, const QString &name);

} // namespace qlkb::test
