// Texts the server writes into its log lines.
#include "server_core/LogText.h"

#include <QLocale>
#include <QTimeZone>

#include <gtest/gtest.h>

using namespace qlkb::server;

TEST(ServerTimeText, ShortDateAndTwentyFourHourTimeWithoutZone)
{
    const QDate date(2026, 12, 12);
    const QString datePart = QLocale::system().toString(date, QLocale::ShortFormat);
    const QDateTime times[] = {
        QDateTime(date, QTime(15, 4, 12), QTimeZone::utc()),
        QDateTime(date, QTime(15, 4, 12), QTimeZone(8 * 3600)),
        QDateTime(date, QTime(15, 4, 12)),
    };
    for (const QDateTime &time : times)
        EXPECT_EQ(serverTimeText(time).toStdString(), (datePart + QStringLiteral(" 15:04:12")).toStdString());
    EXPECT_EQ(serverTimeText(QDateTime(date, QTime(3, 5, 9))).right(9).toStdString(), " 03:05:09");
}
