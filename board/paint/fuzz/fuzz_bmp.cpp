// Bitmap reader against arbitrary bytes: never crashes, never reads past the input, and any image it
// accepts survives a write and a second read unchanged.
#include "board_paint/bmp.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    QString error;
    const QImage image = qlkb::paint::decodeBmp(bytes, &error);
    if (image.isNull()) {
        if (error.isEmpty())
            std::abort();
        return 0;
    }
    const QImage again = qlkb::paint::decodeBmp(qlkb::paint::encodeBmp32(image), &error);
    if (again != image)
        std::abort();
    return 0;
}
