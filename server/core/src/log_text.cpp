/*
 * Writes server log lines to the qlkb.server category, formats local times, and escapes control
 * characters so that embedded line breaks show as escapes. clipLogLine keeps the escaped line
 * within kLogLineLengthLimit characters. It keeps the escaped tail whole and cuts only the head,
 * at character or escape boundaries.
 */
#include "server_core/log_text.h"

#include <QLocale>

#include <algorithm>
#include <limits>

namespace qlkb::server {

Q_LOGGING_CATEGORY(lcServerLog, "qlkb.server", QtInfoMsg)

void writeServerLog(const QString &line)
{
    qCInfo(lcServerLog, "%s", qUtf8Printable(line));
}

QString serverTimeText(const QDateTime &time)
{
    return QLocale().toString(time.date(), QLocale::ShortFormat) + u' ' +
           time.time().toString(QStringLiteral("hh:mm:ss"));
}

namespace {

bool isControl(char16_t c)
{
    return c < 0x20 || (c >= 0x7f && c <= 0x9f) || c == 0x2028 || c == 0x2029;
}

// Appends `c` to `out` escaped; returns how many characters that took.
qsizetype appendEscaped(QString &out, char16_t c)
{
    switch (c) {
    case u'\n':
        out += QLatin1StringView("\\n");
        return 2;
    case u'\r':
        out += QLatin1StringView("\\r");
        return 2;
    case u'\t':
        out += QLatin1StringView("\\t");
        return 2;
    case 0x2028:
    case 0x2029:
        out += QStringLiteral("\\u%1").arg(int(c), 4, 16, QLatin1Char('0'));
        return 6;
    default:
        out += QStringLiteral("\\x%1").arg(int(c), 2, 16, QLatin1Char('0'));
        return 4;
    }
}

// `text` escaped, stopping before the character whose escape would take the result past `limit`
// characters; *complete tells whether all of `text` made it.
QString escapeUpTo(QStringView text, qsizetype limit, bool *complete)
{
    QString out;
    out.reserve(std::min(text.size(), limit));
    *complete = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (isControl(c)) {
            // Escaped into a scratch string first, so an escape that does not fit is dropped whole
            // instead of being cut in half.
            QString escaped;
            const qsizetype width = appendEscaped(escaped, c);
            if (out.size() + width > limit)
                return out;
            out += escaped;
            continue;
        }
        if (out.size() + 1 > limit)
            return out;
        out += QChar(c);
    }
    *complete = true;
    return out;
}

} // namespace

QString escapeLogText(QStringView text)
{
    bool complete = false;
    // With no limit, the whole text is escaped.
    return escapeUpTo(text, std::numeric_limits<qsizetype>::max(), &complete);
}

QString clipLogLine(const QString &line, const QString &tail)
{
    const QString escapedTail = escapeLogText(tail);
    // The tail takes its room first: a tail at or past the limit leaves room 0, and the head is
    // dropped entirely.
    const qsizetype room = std::max<qsizetype>(0, kLogLineLengthLimit - escapedTail.size());
    bool complete = false;
    QString head = escapeUpTo(line, room, &complete);
    if (complete)
        return head + escapedTail;
    // Cut again leaving room for the ellipsis: whole characters and whole escapes only.
    head = escapeUpTo(line, std::max<qsizetype>(0, room - 1), &complete);
    // Drops a lone high surrogate left when the cut fell inside a pair.
    if (!head.isEmpty() && head.back().isHighSurrogate())
        head.chop(1);
    static const QChar ellipsis(0x2026);
    return head + ellipsis + escapedTail;
}

} // namespace qlkb::server
