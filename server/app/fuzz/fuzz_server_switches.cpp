// Command lines: the input is split at NUL bytes into parameters.
#include "server_app/startup.h"

#include <QByteArray>
#include <QStringList>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    QStringList arguments;
    // Each NUL-separated piece becomes one parameter, decoded in the local 8-bit encoding.
    for (const QByteArray &parameter : bytes.split('\0'))
        arguments.append(QString::fromLocal8Bit(parameter));
    const auto switches = qlkb::server::parseSwitches(arguments);
    (void)switches.serviceMode();
    return 0;
}
