#pragma once

#include <QImage>
#include <QList>

namespace qlkb::board::screens {

// The board's image list: 32 x 32 pictures of process steps and of the yes/no column, addressed by the
// indexes stored in the settings (cbb_imgIndexN, boolean_index). Image 0 is "not started"; image 1 is the
// default "done" mark; image 11 the designed yes mark. GUI thread (built once on first use).
const QList<QImage> &stepImages();

} // namespace qlkb::board::screens
