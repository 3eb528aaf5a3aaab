// The server's settings file as found on disk: parsed, read into settings, written back and re-read.
#include "server_app/ini_text.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    QString error;
    auto ini = qlkb::server::IniText::parse(bytes, &error);
    if (!ini) {
        if (error.isEmpty())
            std::abort();
        return 0;
    }
    ini->setValue(QStringLiteral("Server"), QStringLiteral("AutoStart"), QStringLiteral("1"));
    const QByteArray written = ini->serialize();
    auto again = qlkb::server::IniText::parse(written, &error);
    // What we write we read back, unchanged.
    if (!again || again->serialize() != written ||
        again->value(QStringLiteral("server"), QStringLiteral("autostart")) != QStringLiteral("1"))
        std::abort();
    return 0;
}
