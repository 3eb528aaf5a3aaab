#include "board_paint/fonts.h"

#include <QFontInfo>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

namespace {

// The most strokes a vertical line crosses in `text` drawn black on white: a blotted glyph has few.
int mostStrokesInAColumn(const QFont &font, const QString &text)
{
    QImage image(240, 240, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(image.rect(), Qt::AlignCenter, text);
    painter.end();
    int most = 0;
    for (int x = 0; x < image.width(); ++x) {
        int strokes = 0;
        bool inked = false;
        for (int y = 0; y < image.height(); ++y) {
            const bool dark = qGray(image.pixel(x, y)) < 128;
            strokes += inked && !dark;
            inked = dark;
        }
        most = std::max(most, strokes);
    }
    return most;
}

} // namespace

// test_main installs the substitutions before the tests run.
TEST(FontSubstitutions, WindowsChineseFontNamesDrawWithTheMatchingNotoFamily)
{
    const struct
    {
        const char *stored;
        QString drawn;
    } cases[] = {
        {"宋体", qlkb::paint::cjkSerifFamily()},
        {"SimSun", qlkb::paint::cjkSerifFamily()},
        {"新宋体", qlkb::paint::cjkSerifFamily()},
        {"仿宋_GB2312", qlkb::paint::cjkSerifFamily()},
        {"楷体_GB2312", qlkb::paint::cjkSerifFamily()},
        {"楷体", qlkb::paint::cjkSerifFamily()},
        {"黑体", qlkb::paint::cjkSansFamily()},
        {"微软雅黑", qlkb::paint::cjkSansFamily()},
        {"Microsoft YaHei", qlkb::paint::cjkSansFamily()},
    };
    for (const auto &c : cases) {
        const QString stored = QString::fromUtf8(c.stored);
        EXPECT_EQ(qlkb::paint::drawingFamilyFor(stored), c.drawn) << c.stored;
        QFont font(stored, 48);
        font.setBold(true);
        EXPECT_EQ(QFontInfo(font).family(), c.drawn) << c.stored;
        EXPECT_EQ(QFontInfo(font).styleName(), QStringLiteral("Bold")) << c.stored; // a real bold face
        EXPECT_TRUE(QFontMetrics(font).inFont(QChar(0x770B))) << c.stored;          // 看
    }
    EXPECT_EQ(qlkb::paint::drawingFamilyFor(QStringLiteral("Arial")), QStringLiteral("Arial"));
}

// Bold 40 pt text of dense characters keeps its strokes apart: thickening a font without a bold face
// fills 量 into a block (two strokes left in its densest column instead of nine).
TEST(FontSubstitutions, BoldDenseCharactersKeepTheirStrokes)
{
    for (const char *stored : {"宋体", "黑体", "楷体_GB2312", "微软雅黑"}) {
        QFont font(QString::fromUtf8(stored), 40);
        font.setBold(true);
        EXPECT_GE(mostStrokesInAColumn(font, QString::fromUtf8("量")), 7) << stored;
    }
}
