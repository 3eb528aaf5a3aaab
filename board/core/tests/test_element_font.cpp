/*
 * Checks loading and saving of a board element's font and text effect, which live in one section
 * of QLBillboard.ini in a folder, with the texture picture kept beside it as a JPEG named after
 * the section. Each test gets a fresh temporary folder. put writes raw files into it, files lists
 * what is there by name, and load reads a section over a given current value, so absent keys keep
 * that value.
 */
#include "board_core/element_font.h"

#include "settings/ini_file.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace qlkb::board;
using qlkb::settings::IniFile;

namespace {

class ElementFontTest : public ::testing::Test
{
protected:
    // Keeps the trailing slash, matching programFolder, which the last test shows ends in one.
    QString folder() const { return dir.path() + u'/'; }
    QString iniPath() const { return dir.filePath("QLBillboard.ini"); }
    void put(const QString &name, const QByteArray &bytes) const
    {
        QFile f(dir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    QStringList files() const { return QDir(dir.path()).entryList(QDir::Files, QDir::Name); }
    ElementFont load(QStringView section, const ElementFont &current) const
    {
        return loadElementFont(IniFile(iniPath()), folder(), section, current);
    }

    // A small two-colour picture that a JPEG file can hold, used as a texture.
    static QImage stripes()
    {
        QImage image(32, 16, QImage::Format_RGB32);
        image.fill(Qt::darkBlue);
        for (int x = 0; x < 32; x += 4)
            for (int y = 0; y < 16; ++y)
                image.setPixel(x, y, qRgb(255, 200, 0));
        return image;
    }

    QTemporaryDir dir;
};

TEST_F(ElementFontTest, EmptyFileGivesSongti48AndTheDesignedEffect)
{
    // With no settings file, the designed defaults come back: 宋体 at 48, with the effect
    // designElementFont gives that section.
    const ElementFont title1 = load(u"title1", designElementFont(u"title1"));
    EXPECT_EQ(title1.font, (StoredFont{QString::fromUtf8("宋体"), 48, 0, {}}));
    EXPECT_TRUE(title1.effect.shadow);
    EXPECT_TRUE(title1.effect.gradual);
    EXPECT_EQ(title1.effect.gradualEndColor, 255);

    const ElementFont qualify = load(u"TotalQualify", designElementFont(u"TotalQualify"));
    EXPECT_EQ(qualify.effect.gradualStyle, 4);
    EXPECT_EQ(qualify.effect.gradualStartColor, 32768);

    EXPECT_EQ(load(u"Marquee", designElementFont(u"Marquee")).effect, StoredTextEffect{});
    EXPECT_EQ(designElementFont(u"pageinfo").effect.gradualStartColor, 33023);
}

TEST_F(ElementFontTest, EffectValuesArePulledIntoTheirRanges)
{
    put("QLBillboard.ini",
        "[title3]\nAlpha=150\nBlur=-4\nNoise=300\nSpray=101\nAngle=-999\nShadowAlpha=200\n"
        "ShadowBlur=-1\nShadowOffsetX=50\nShadowOffsetY=-50\nGradualStyle=7\nTextureMode=4\n"
        "FontSize=0\n");
    // Out-of-range values go to the nearest bound, as Alpha 150 to 100, Angle -999 to -360 and
    // ShadowOffsetX 50 to 20. GradualStyle 7 and TextureMode 4 fall back to 0, and a font size of
    // 0 becomes 1.
    const ElementFont v = load(u"title3", ElementFont{});
    EXPECT_EQ(v.effect.alpha, 100);
    EXPECT_EQ(v.effect.blur, 0);
    EXPECT_EQ(v.effect.noise, 255);
    EXPECT_EQ(v.effect.spray, 100);
    EXPECT_EQ(v.effect.angle, -360);
    EXPECT_EQ(v.effect.shadowAlpha, 100);
    EXPECT_EQ(v.effect.shadowBlur, 0);
    EXPECT_EQ(v.effect.shadowOffsetX, 20);
    EXPECT_EQ(v.effect.shadowOffsetY, -20);
    EXPECT_EQ(v.effect.gradualStyle, 0);
    EXPECT_EQ(v.effect.textureMode, 0);
    EXPECT_EQ(v.font.size, 1);
}

TEST_F(ElementFontTest, MissingEffectKeysKeepTheCurrentValues)
{
    put("QLBillboard.ini", "[title4]\nBlur=5\n");
    ElementFont current;
    current.effect.noise = 40;
    current.effect.shadow = true;
    const ElementFont v = load(u"title4", current);
    EXPECT_EQ(v.effect.blur, 5);
    EXPECT_EQ(v.effect.noise, 40);
    EXPECT_TRUE(v.effect.shadow);
}

TEST_F(ElementFontTest, SavedFontEffectAndTextureReadBackUnderAnyLetterCase)
{
    ElementFont value;
    value.font =
        StoredFont{QString::fromUtf8("楷体_GB2312"), 36, 0x0000FF, FontStyle{true, false, true, false}};
    value.effect = StoredTextEffect{50, 3,        7,  9, -45,  true, true, false, true, 60,
                                    20, 0x123456, -3, 4, true, 1,    2,    5,     true, 2};
    value.texturePicture = stripes();
    IniFile ini(iniPath());
    saveElementFont(ini, folder(), u"PageInfo", value);
    EXPECT_EQ(files(), QStringList({"PageInfo.jpg", "QLBillboard.ini"}));

    // Saved under PageInfo and read as pageinfo: the section matches in any letter case, while the
    // picture file takes the name as saved.
    const ElementFont back = load(u"pageinfo", ElementFont{});
    EXPECT_EQ(back.font, value.font);
    EXPECT_EQ(back.effect, value.effect);
    ASSERT_FALSE(back.texturePicture.isNull());
    // Only the size is compared, as JPEG does not keep every pixel exactly.
    EXPECT_EQ(back.texturePicture.size(), value.texturePicture.size());

    // Saving what was read leaves the settings file byte for byte as it was.
    QFile file(iniPath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray first = file.readAll();
    file.close();
    saveElementFont(ini, folder(), u"PageInfo", back);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), first);
}

TEST_F(ElementFontTest, ClearedTextureRemovesThePictureFile)
{
    // Two picture files whose names differ only in letter case; saving without a picture removes
    // both of them.
    put("pageinfo.jpg", "old picture");
    put("PAGEINFO.JPG", "older picture");
    ElementFont value;
    value.effect.texture = true;
    IniFile ini(iniPath());
    saveElementFont(ini, folder(), u"PageInfo", value);
    EXPECT_EQ(files(), QStringList({"QLBillboard.ini"}));

    // The next load keeps whatever picture the element has, as nothing is stored.
    EXPECT_TRUE(load(u"PageInfo", ElementFont{}).texturePicture.isNull());
}

TEST_F(ElementFontTest, PictureThatCannotBeSavedLeavesTheSectionWhole)
{
    put("QLBillboard.ini", "[title2]\r\nFontSize=20\r\n");
    ElementFont value;
    value.font.size = 30;
    value.texturePicture = QImage(70000, 1, QImage::Format_RGB32); // beyond what JPEG can hold
    value.texturePicture.fill(Qt::red);
    IniFile ini(iniPath());
    // The failure leaves everything as it was: the section keeps its FontSize of 20, gains no
    // Alpha key, and no picture file appears.
    EXPECT_THROW(saveElementFont(ini, folder(), u"title2", value), TextureSaveError);
    EXPECT_EQ(ini.readInteger(u"title2", u"FontSize", 0), 20);
    EXPECT_FALSE(ini.hasKey(u"title2", u"Alpha"));
    EXPECT_EQ(files(), QStringList({"QLBillboard.ini"}));
}

TEST_F(ElementFontTest, TextureFileThatIsNotAPictureKeepsThePlainFont)
{
    put("QLBillboard.ini", "[Marquee]\nTexture=1\n");
    put("Marquee.jpg", "this is not a JPEG");
    // A texture file that cannot be read as a picture leaves the texture flag on but no picture
    // loaded.
    const ElementFont v = load(u"Marquee", ElementFont{});
    EXPECT_TRUE(v.effect.texture);
    EXPECT_TRUE(v.texturePicture.isNull());
}

TEST(ProgramFolder, EndsWithASeparator)
{
    EXPECT_TRUE(programFolder().endsWith(u'/'));
}

} // namespace
