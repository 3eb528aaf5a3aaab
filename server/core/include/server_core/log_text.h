#pragma once
#include <QDateTime>
#include <QLoggingCategory>
#include <QString>

namespace qlkb::server {

// "qlkb.server": every log line of the data server, and a "Disconnected" line (disconnectedLogLine) for
// every client that goes, as the server produces them on its network thread, so a log routed from it
// (service mode's stderr) has its lines in the order of what the clients saw. Its info messages are off
// until a program that routes them turns them on; the window takes the lines from BoardServer::logLine.
Q_DECLARE_LOGGING_CATEGORY(lcServerLog)

// One line of the server's log in lcServerLog, text as it is.
void writeServerLog(const QString &line);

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
