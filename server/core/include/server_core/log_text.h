#pragma once
#include <QDateTime>
#include <QString>

namespace qlkb::server {

// A date and time as the server writes it in its log, status bar and user lists: the system locale's
// short date, a blank and the 24-hour time "hh:mm:ss", never a time zone.
QString serverTimeText(const QDateTime &time);

// Longest log line in characters (UTF-16 units). Lines carry text from clients (statements, names, error
// texts with either in them) that may be as large as a frame; longer lines are cut.
inline constexpr qsizetype kLogLineLengthLimit = 2000;

// `line` followed by `tail`, at most kLogLineLengthLimit long: when longer, `line` is cut and ends in
// "…" while `tail` (who the line is about) stays whole. Never splits a surrogate pair.
QString clipLogLine(const QString &line, const QString &tail = {});

} // namespace qlkb::server
