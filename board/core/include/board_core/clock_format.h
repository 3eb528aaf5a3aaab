#pragma once
// The board clock's date-time format letters: yyyy (yy) year; m, mm month, mmm, mmmm its short and long
// name; d, dd day, ddd, dddd the short and long weekday name; h, hh hour; n, nn and m, mm directly after
// an hour minutes; s, ss seconds. Letters are matched without regard to case; text in double or single
// quotes and every other character are copied.

#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QStringView>

namespace qlkb::board {

QString formatClock(const QDateTime &when, QStringView format, const QLocale &locale = QLocale());

// Milliseconds between clock ticks: every second when the format shows seconds (a lower-case "s"),
// else every 10 seconds.
int clockIntervalMs(QStringView format);

} // namespace qlkb::board
