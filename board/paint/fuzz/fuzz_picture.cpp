// Picture decoding (back.jpg, texture pictures) against arbitrary bytes: a null image with a reason,
// or an image within the size limits.
#include "board_paint/background.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    QString error;
    const QImage image = qlkb::paint::decodePicture(bytes, &error);
    if (image.isNull()
            ? error.isEmpty()
            : (image.width() > qlkb::paint::kMaxPictureSide || image.height() > qlkb::paint::kMaxPictureSide))
        std::abort();
    return 0;
}
