// Texts the server writes into its log lines.
#include "server_core/log_text.h"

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

TEST(ClipLogLine, LinesUpToTheLimitStayWholeLongerOnesEndInAnEllipsis)
{
    const QString ellipsis(QChar(0x2026));
    const QString tail = QStringLiteral(" ->127.0.0.1:50000");
    const QString atLimit(kLogLineLengthLimit, u'a');
    struct Case
    {
        const char *name;
        QString line;
        QString tail;
        QString expected;
    };
    const Case cases[] = {
        {"empty", {}, {}, {}},
        {"short with tail", QStringLiteral("Connected: 127.0.0.1"), tail,
         QStringLiteral("Connected: 127.0.0.1") + tail},
        {"at the limit", atLimit, {}, atLimit},
        {"one over", atLimit + u'b', {}, atLimit.first(kLogLineLengthLimit - 1) + ellipsis},
        {"at the limit with tail", atLimit.first(kLogLineLengthLimit - tail.size()), tail,
         atLimit.first(kLogLineLengthLimit - tail.size()) + tail},
        {"frame-sized name keeps the tail", QStringLiteral("Provider not found: ") + QString(4 << 20, u'x'),
         tail,
         QStringLiteral("Provider not found: ") + QString(kLogLineLengthLimit - tail.size() - 21, u'x') +
             ellipsis + tail},
        {"surrogate pair at the cut is not split",
         QString(kLogLineLengthLimit - 2, u'a') + QStringLiteral("\U0001F600\U0001F600"),
         {},
         QString(kLogLineLengthLimit - 2, u'a') + ellipsis},
        {"Chinese text",
         QString(3000, QChar(0x670D)),
         {},
         QString(kLogLineLengthLimit - 1, QChar(0x670D)) + ellipsis},
    };
    for (const Case &c : cases) {
        const QString clipped = clipLogLine(c.line, c.tail);
        EXPECT_EQ(clipped, c.expected) << c.name;
        EXPECT_LE(clipped.size(), kLogLineLengthLimit) << c.name;
    }
}
