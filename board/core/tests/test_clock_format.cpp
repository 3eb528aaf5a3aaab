/*
 * Checks formatClock against the dialog's preset formats, upper-case letters, quoted literal text
 * and a weekday name in a Chinese locale. It also checks clockIntervalMs, which decides how often
 * the clock ticks.
 */
#include "board_core/clock_format.h"

#include <gtest/gtest.h>

using namespace qlkb::board;

namespace {

// 2026-03-07 falls on a Saturday, hence 星期六. After an h, m counts as minutes, and quoted text is
// copied as it stands.
TEST(ClockFormat, FormatsTheDialogPresetsAndFreeText)
{
    const QDateTime when(QDate(2026, 3, 7), QTime(9, 5, 4));
    const QLocale zh(QLocale::Chinese, QLocale::China);
    const struct
    {
        const char *format;
        const char *expected;
    } cases[] = {
        {"yyyy年m月d日", "2026年3月7日"},
        {"yyyy年mm月dd日", "2026年03月07日"},
        {"yyyy-mm-dd", "2026-03-07"},
        {"hh:mm:ss", "09:05:04"},
        {"hh:mm", "09:05"},
        {"h:mm", "9:05"},
        {"yyyy-mm-dd hh:mm", "2026-03-07 09:05"},
        {"mm-dd hh:mm", "03-07 09:05"},
        {"mm-dd hh:mm dddd", "03-07 09:05 星期六"},
        {"YYYY-MM-DD HH:NN:SS", "2026-03-07 09:05:04"},
        {"yy/m/d", "26/3/7"},
        {"\"今天是\" dddd", "今天是 星期六"},
        {"'hh' hh", "hh 09"},
        {"当前时间：hh点mm分", "当前时间：09点05分"},
        {"", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(formatClock(when, QString::fromUtf8(c.format), zh), QString::fromUtf8(c.expected))
            << c.format;
}

// Only a lower-case s gives a one-second tick; any other format ticks every 10000 ms.
TEST(ClockFormat, TicksEverySecondOnlyWhenSecondsShow)
{
    EXPECT_EQ(clockIntervalMs(u"hh:mm:ss"), 1000);
    EXPECT_EQ(clockIntervalMs(u"hh:mm"), 10000);
    EXPECT_EQ(clockIntervalMs(u"HH:MM:SS"), 10000); // only a lower-case s counts
}

} // namespace
