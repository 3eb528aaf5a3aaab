#include "paint/fonts.h"

#include <QFontInfo>
#include <QFontMetrics>
#include <gtest/gtest.h>

// test_main installs the substitutions before the tests run.
TEST(FontSubstitutions, WindowsChineseFontNamesResolveToTheInstalledCjkFont)
{
    for (const char *name : {"宋体", "SimSun", "楷体_GB2312"}) {
        const QFont font(QString::fromUtf8(name), 48);
        EXPECT_EQ(QFontInfo(font).family(), qlkb::paint::cjkFallbackFamily()) << name;
        // Chinese glyphs exist in it, so large titles do not fall back to boxes.
        EXPECT_TRUE(QFontMetrics(font).inFont(QChar(0x770B))) << name; // 看
    }
}
