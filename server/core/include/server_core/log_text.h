#pragma once
#include <QDateTime>
#include <QString>

namespace qlkb::server {

// A date and time as the server writes it in its log, status bar and user lists: the short date of the
// program's locale (Chinese, "2026/12/2", once the program has set it), a blank and the 24-hour time
// "hh:mm:ss", never a time zone.
QString serverTimeText(const QDateTime &time);

// The request-log line of a connection that ended: "Disconnected: " and the client's address, then
// " ->address:port" like every line about a client.
QString disconnectedLogLine(const QString &address, quint16 port);

// Longest log line in characters (UTF-16 units). Lines carry text from clients (statements, names, error
// texts with either in them) that may be as large as a frame; longer lines are cut.
inline constexpr qsizetype kLogLineLengthLimit = 2000;

// `text` with every control character shown as a visible escape, so that text from a client (a statement,
// a name) cannot break a log line or start a forged one: "\n", "\r" and "\t" for line feed, carriage
// return and tab, "\xNN" for the other C0 and C1 controls and DEL, "\u2028" and "\u2029" for the
// Unicode line and paragraph separators. Other text, backslashes included, stays as it is, so escaping
// an escaped text changes nothing.
QString escapeLogText(QStringView text);

// `line` followed by `tail`, both escaped (escapeLogText), at most kLogLineLengthLimit long: when longer,
// `line` is cut and ends in "…" while `tail` (who the line is about) stays whole. Never splits a surrogate
// pair or an escape.
QString clipLogLine(const QString &line, const QString &tail = {});

} // namespace qlkb::server
