#pragma once
#include <QImage>

namespace qlkb::paint::detail {

// Softens a premultiplied ARGB image in place with three box passes per axis (close to a Gaussian
// of about `radius` pixels). Radius 0 leaves it unchanged.
void blurImage(QImage &image, int radius);

} // namespace qlkb::paint::detail
