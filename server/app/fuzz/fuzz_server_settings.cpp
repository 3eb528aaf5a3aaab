// The server's settings file as found on disk: read through the store, written back, read again.
#include "server_app/settings_store.h"

#include <QFile>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("QLKBServer.ini"));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            std::abort();
        file.write(reinterpret_cast<const char *>(data), static_cast<qint64>(size));
    }
    const qlkb::server::ServerSettingsStore store(path);
    QStringList problems;
    qlkb::server::ServerSettings settings = store.read(QStringLiteral("10.0.0.1"), &problems);
    settings.autoStart = !settings.autoStart;
    // What the store writes it reads back unchanged.
    if (store.write(settings) && store.read(QStringLiteral("10.0.0.1")) != settings)
        std::abort();
    QFile::remove(path);
    QFile::remove(path + QStringLiteral(".bad"));
    return 0;
}
