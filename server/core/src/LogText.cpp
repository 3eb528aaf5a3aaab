/*
 * Formats a date-time as the system locale's short date, a blank and 24-hour hh:mm:ss.
 */
#include "server_core/LogText.h"

#include <QLocale>

namespace qlkb::server {

QString serverTimeText(const QDateTime &time)
{
    return QLocale::system().toString(time.date(), QLocale::ShortFormat) + u' ' +
           time.time().toString(QStringLiteral("hh:mm:ss"));
}

} // namespace qlkb::server
