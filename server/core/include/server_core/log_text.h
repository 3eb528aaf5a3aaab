#pragma once
#include <QDateTime>
#include <QLoggingCategory>
#include <QString>

namespace qlkb::server {

// "qlkb.server": every line of the data server's log, as the server makes them on its network thread and
// the program on its main thread, so a log routed from it (the control window, service mode's stderr)
// has its lines in the order of what the clients saw. Whether a request-log line is made at all is the
// request-logging switch of its server (ServerConfig::requestLogging), so the category is always on.
Q_DECLARE_LOGGING_CATEGORY(lcServerLog)

// One line of the server's log in lcServerLog, text as it is.
void writeServerLog(const QString &line);

// A date and time as the server writes it in its log, status bar and user lists: the short date of the
// program's locale (Chinese, "2026/12/2", once the program has set it), a blank and the 24-hour time
// "hh:mm:ss", never a time zone.
QString serverTimeText(const QDateTime &time);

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
