#include "server_core/log_text.h"

#include <QLocale>

#include <algorithm>

namespace qlkb::server {

QString serverTimeText(const QDateTime &time)
{
    return QLocale::system().toString(time.date(), QLocale::ShortFormat) + u' ' +
           time.time().toString(QStringLiteral("hh:mm:ss"));
}

QString clipLogLine(const QString &line, const QString &tail)
{
    if (line.size() + tail.size() <= kLogLineLengthLimit)
        return line + tail;
    static const QChar ellipsis(0x2026);
    qsizetype keep = std::max<qsizetype>(0, kLogLineLengthLimit - tail.size() - 1);
    if (keep > 0 && keep < line.size() && line[keep - 1].isHighSurrogate() && line[keep].isLowSurrogate())
        --keep;
    return line.first(std::min(keep, line.size())) + ellipsis + tail;
}

} // namespace qlkb::server
