/*
 * Formats a date and time with a small pattern language. The letters y, m, d, h, n and s work in
 * runs, letter case ignored. Text in single or double quotes is copied as it stands, and any other
 * character is copied too. An m of one or two letters means minutes when an h came before it with
 * no m or n in between; otherwise it means the month.
 */
#include "board_core/clock_format.h"

namespace qlkb::board {

namespace {

QString padded(int value, int width)
{
    // Pads to at least the given width but never cuts, so padded(2024, 2) stays "2024".
    return QString::number(value).rightJustified(width, u'0');
}

} // namespace

QString formatClock(const QDateTime &when, QStringView format, const QLocale &locale)
{
    const QDate date = when.date();
    const QTime time = when.time();
    QString out;
    bool afterHour = false; // an "m" now means minutes
    for (qsizetype i = 0; i < format.size();) {
        const QChar c = format[i];
        if (c == u'"' || c == u'\'') {
            // A quote that is never closed copies the rest of the format as text.
            const qsizetype close = format.indexOf(c, i + 1);
            const qsizetype end = close < 0 ? format.size() : close;
            out += format.mid(i + 1, end - i - 1);
            i = end + 1;
            continue;
        }
        const QChar letter = c.toLower();
        qsizetype run = 1;
        // A run counts the same letter regardless of case, so "yyyy" is a run of 4 and "Dd" a run
        // of 2.
        while (i + run < format.size() && format[i + run].toLower() == letter)
            ++run;
        switch (letter.unicode()) {
        case u'y':
            // Three or more y give a four-digit year, and fewer give the year modulo 100. For
            // example, 2005 with "yy" gives "05".
            out += run >= 3 ? padded(date.year(), 4) : padded(date.year() % 100, 2);
            break;
        case u'm':
            // "hh:mm" gives minutes, while "mm/dd hh" gives the month. The flag drops after
            // minutes, so in "h:m:m" the second m is the month again.
            if (afterHour && run <= 2) {
                out += padded(time.minute(), int(run));
                afterHour = false;
            } else if (run <= 2) {
                out += padded(date.month(), int(run));
            } else {
                // Three m give the short month name of the locale, and four or more give the long
                // name.
                out += locale.monthName(date.month(), run == 3 ? QLocale::ShortFormat : QLocale::LongFormat);
            }
            break;
        case u'd':
            if (run <= 2)
                out += padded(date.day(), int(run));
            else
                out +=
                    locale.dayName(date.dayOfWeek(), run == 3 ? QLocale::ShortFormat : QLocale::LongFormat);
            break;
        case u'h':
            // A run of h longer than two still gives two digits.
            out += padded(time.hour(), int(std::min<qsizetype>(run, 2)));
            afterHour = true;
            break;
        case u'n':
            out += padded(time.minute(), int(std::min<qsizetype>(run, 2)));
            afterHour = false;
            break;
        case u's':
            out += padded(time.second(), int(std::min<qsizetype>(run, 2)));
            break;
        default:
            out += format.mid(i, run);
            break;
        }
        i += run;
    }
    return out;
}

int clockIntervalMs(QStringView format)
{
    // The check is case-sensitive and also looks inside quoted text. So "SS" ticks every ten
    // seconds, while a quoted "s" ticks every second.
    return format.contains(u's') ? 1000 : 10000;
}

} // namespace qlkb::board
