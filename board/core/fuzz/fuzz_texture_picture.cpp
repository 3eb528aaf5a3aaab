// Feeds arbitrary bytes to the texture picture decoder: it must give a picture or a null image.
#include "board/element_font.h"

#include <QGuiApplication>

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static int argc = 1;
    static char name[] = "fuzz_texture_picture";
    static char *argv[] = {name, nullptr};
    static QGuiApplication *app = new QGuiApplication(argc, argv);
    (void)app;
    const QImage image = qlkb::board::decodeTexturePicture(
        QByteArray(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size)));
    (void)image.isNull();
    return 0;
}
