// Texts the server writes into its log lines.
#include "server_core/log_text.h"

#include <QLocale>
#include <QTimeZone>

#include <gtest/gtest.h>

using namespace qlkb::server;

// The same wall-clock time is written alike whether it carries UTC, a fixed eight-hour offset or
// local time, so serverTimeText writes the value's own clock reading and adds no zone.
TEST(ServerTimeText, ShortDateAndTwentyFourHourTimeWithoutZone)
{
    const QDate date(2026, 12, 12);
    // The date part is built with whatever default locale the run has, so the expectation holds on
    // any machine.
    const QString datePart = QLocale().toString(date, QLocale::ShortFormat);
    const QDateTime times[] = {
        QDateTime(date, QTime(15, 4, 12), QTimeZone::utc()),
        QDateTime(date, QTime(15, 4, 12), QTimeZone(8 * 3600)),
        QDateTime(date, QTime(15, 4, 12)),
    };
    for (const QDateTime &time : times)
        EXPECT_EQ(serverTimeText(time).toStdString(), (datePart + QStringLiteral(" 15:04:12")).toStdString());
    // Single-digit hours, minutes and seconds are zero-padded; only the last nine characters are
    // checked, so this holds in any locale.
    EXPECT_EQ(serverTimeText(QDateTime(date, QTime(3, 5, 9))).right(9).toStdString(), " 03:05:09");
}

TEST(ServerTimeText, FollowsTheProgramsChineseLocaleNotTheSystems)
{
    // Every program sets the Chinese locale at start; a server on a C-locale system still writes
    // Chinese dates rather than "12 Dec 2026".
    const QLocale before;
    // setDefault changes the locale for the whole process; it is put back before the expectation
    // runs, so a failure here cannot change the locale seen by later tests.
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
    const QString text = serverTimeText(QDateTime(QDate(2026, 12, 2), QTime(9, 5, 1)));
    QLocale::setDefault(before);
    // The date has no zero padding under this locale, while the time is still padded to two
    // digits.
    EXPECT_EQ(text.toStdString(), "2026/12/2 09:05:01");
}

// A cut line keeps limit minus one characters and ends in the one-character ellipsis. The tail is
// kept whole after it. In the frame-sized case, the 20-character prefix plus L−T−21 x's plus the
// ellipsis plus T tail characters gives exactly L. In the surrogate case, cutting at L−1 would
// split the first emoji's pair, so the whole pair goes and the result is L−1 long.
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
        // Every case, including those with a tail, must come out no longer than the limit, which
        // is counted in UTF-16 units.
        EXPECT_LE(clipped.size(), kLogLineLengthLimit) << c.name;
    }
}

TEST(EscapeLogText, ControlCharactersBecomeVisibleEscapes)
{
    struct Case
    {
        const char *name;
        QString text;
        QString expected;
    };
    const Case cases[] = {
        {"plain text and backslashes stay", QStringLiteral("select 'a\\b' from 订单"),
         QStringLiteral("select 'a\\b' from 订单")},
        {"a forged second line", QStringLiteral("select 1\n20/12/26 10:00:00 Connected: 10.0.0.9"),
         QStringLiteral("select 1\\n20/12/26 10:00:00 Connected: 10.0.0.9")},
        {"carriage return and tab", QStringLiteral("a\r\tb"), QStringLiteral("a\\r\\tb")},
        {"other C0, DEL and C1", QString::fromUtf16(u"\x01\x1b[2J\x7f") + QChar(0x85) + QChar(0x9f),
         QStringLiteral("\\x01\\x1b[2J\\x7f\\x85\\x9f")},
        {"nul", QString(QChar(0)) + u'x', QStringLiteral("\\x00x")},
        {"Unicode line and paragraph separators", QString(QChar(0x2028)) + QChar(0x2029),
         QStringLiteral("\\u2028\\u2029")},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(escapeLogText(c.text), c.expected) << c.name;
        // Backslashes are not doubled and the output has no control characters left, so escaping
        // an escaped text again changes nothing.
        EXPECT_EQ(escapeLogText(c.expected), c.expected) << c.name << " (escaping twice)";
    }
}

TEST(ClipLogLine, EscapesBeforeItCutsAndNeverCutsThroughAnEscape)
{
    const QString ellipsis(QChar(0x2026));
    const QString tail = QStringLiteral(" ->127.0.0.1:50000");
    // Line and tail both come from clients in places: neither may carry a line break.
    EXPECT_EQ(clipLogLine(QStringLiteral("Begin transaction a\nb"), QStringLiteral(" ->x\n")),
              QStringLiteral("Begin transaction a\\nb ->x\\n"));

    // A line of newlines doubles once escaped; it is cut at whole escapes.
    const QString newlines(kLogLineLengthLimit, u'\n');
    // Each newline escapes to two characters, so the escaped line is twice the limit long and must
    // be cut.
    const QString clipped = clipLogLine(newlines, tail);
    EXPECT_LE(clipped.size(), kLogLineLengthLimit);
    EXPECT_FALSE(clipped.contains(u'\n'));
    EXPECT_TRUE(clipped.endsWith(ellipsis + tail));
    // This strips the tail and the one-character ellipsis, leaving only the escaped newlines that
    // were kept.
    const QString head = clipped.first(clipped.size() - tail.size() - 1);
    EXPECT_EQ(head.size() % 2, 0) << "an escape was cut in half";
    EXPECT_EQ(head, QString(head.size() / 2, u'\n').replace(u'\n', QStringLiteral("\\n")));

    // A four-character escape right at the cut is left out whole.
    const QString line = QString(kLogLineLengthLimit - 3, u'a') + QChar(0x01) + QStringLiteral("bbb");
    // Escaped, the line is L−3 a's followed by a four-character escape. A cut at L−1 would keep
    // only half of that escape, so the whole escape is dropped, leaving the a's and the ellipsis,
    // L−2 characters in all.
    EXPECT_EQ(clipLogLine(line), QString(kLogLineLengthLimit - 3, u'a') + ellipsis);
}
