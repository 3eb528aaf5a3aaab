/*
 * Writes each text as one UTF-8 line on stderr and flushes at once.
 */
#include "log/stderr_sink.h"

#include <cstdio>

namespace qlkb::log {

void writeToStderr(const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    std::fprintf(stderr, "%s\n", bytes.constData());
    std::fflush(stderr);
}

} // namespace qlkb::log
