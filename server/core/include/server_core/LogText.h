#pragma once
#include <QDateTime>
#include <QString>

namespace qlkb::server {

// A date and time as the server writes it in its log, status bar and user lists: the system locale's
// short date, a blank and the 24-hour time "hh:mm:ss", never a time zone.
QString serverTimeText(const QDateTime &time);

} // namespace qlkb::server
