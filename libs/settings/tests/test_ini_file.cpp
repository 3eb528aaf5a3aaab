#include "settings/ini_file.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>

using namespace qlkb::settings;

namespace {

class IniFileTest : public ::testing::Test
{
protected:
    QString path(const char *name = "QLBillboard.ini") const { return dir.filePath(QString::fromUtf8(name)); }

    void put(const QByteArray &bytes, const char *name = "QLBillboard.ini") const
    {
        QFile f(path(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }

    // Writes the file anew as an edit made later would: its modification time moves on by a second. Two
    // writes in a row may fall in one tick of the file system's clock (coarse on many kernels and file
    // systems), and a rewrite of the same size would then look like no change at all.
    void putLater(const QByteArray &bytes) const
    {
        const QDateTime before = QFileInfo(path()).lastModified();
        put(bytes);
        QFile f(path());
        ASSERT_TRUE(f.open(QIODevice::ReadWrite)); // the time is set through an open file
        ASSERT_TRUE(f.setFileTime(before.addSecs(1), QFileDevice::FileModificationTime));
    }

    QByteArray get(const char *name = "QLBillboard.ini") const
    {
        QFile f(path(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    QTemporaryDir dir;
};

TEST_F(IniFileTest, MissingFileGivesDefaultsAndIsCreatedByTheFirstWrite)
{
    IniFile ini(path());
    EXPECT_EQ(ini.readInteger(u"system", u"Grid_Left", 80), 80);
    EXPECT_EQ(ini.readBool(u"system", u"GridTransparent", true), true);
    EXPECT_EQ(ini.readString(u"system", u"titlefontname", QString::fromUtf8("宋体")),
              QString::fromUtf8("宋体"));
    EXPECT_FALSE(QFile::exists(path()));

    ini.writeInteger(u"system", u"grid_left", 300);
    // The write is on disk at once: a second reader sees it.
    EXPECT_EQ(IniFile(path()).readInteger(u"SYSTEM", u"Grid_Left", 80), 300);
}

TEST_F(IniFileTest, ValuesThatAreNotOfTheAskedTypeGiveTheDefault)
{
    put("[system]\nGridTransparent=yes\nShowPageInfo=2\nGrid_Left=0x10\nGrid_top=1,200\nGrid_width=$20\n");
    IniFile ini(path());
    EXPECT_TRUE(ini.readBool(u"system", u"GridTransparent", true));
    EXPECT_FALSE(ini.readBool(u"system", u"GridTransparent", false));
    EXPECT_TRUE(ini.readBool(u"system", u"ShowPageInfo", false));
    EXPECT_EQ(ini.readInteger(u"system", u"Grid_Left", 80), 16);
    EXPECT_EQ(ini.readInteger(u"system", u"Grid_top", 200), 200);
    EXPECT_EQ(ini.readInteger(u"system", u"Grid_width", 1200), 32);
}

TEST_F(IniFileTest, TextsAreCutAt2047Characters)
{
    put("[system]\ntitle1=" + QByteArray(5000, 'a') + "\n");
    EXPECT_EQ(IniFile(path()).readString(u"system", u"title1", {}).size(), kMaxTextChars);
}

TEST_F(IniFileTest, EveryKindOfValueRoundTripsThroughTheFile)
{
    {
        IniFile ini(path());
        ini.writeString(u"system", u"title1", QString::fromUtf8("青岚生产看板"));
        ini.writeInteger(u"system", u"color1", 255);
        ini.writeInteger(u"system", u"panel_color1", -16777201);
        ini.writeBool(u"system", u"Asec", false);
        ini.writeString(u"PageInfo", u"FontStyle", u"[fsBold,fsUnderline]");
    }
    const QByteArray written = get();
    QStringEncoder encoder("GB18030");
    const QByteArray titleLine = encoder.encode(QString::fromUtf8("title1=青岚生产看板"));
    EXPECT_TRUE(written.contains(titleLine));

    IniFile ini(path());
    EXPECT_EQ(ini.readString(u"system", u"title1", {}), QString::fromUtf8("青岚生产看板"));
    EXPECT_EQ(ini.readInteger(u"system", u"color1", 0), 255);
    EXPECT_EQ(ini.readInteger(u"system", u"panel_color1", 0), -16777201);
    EXPECT_FALSE(ini.readBool(u"system", u"Asec", true));
    EXPECT_EQ(ini.readString(u"pageinfo", u"fontstyle", {}), "[fsBold,fsUnderline]");

    // Writing the same values again leaves the file byte for byte as it was.
    ini.writeString(u"system", u"title1", QString::fromUtf8("青岚生产看板"));
    ini.writeInteger(u"system", u"color1", 255);
    EXPECT_EQ(get(), written);
}

TEST_F(IniFileTest, ChangesOnDiskAreSeenAtTheNextRead)
{
    put("[system]\nGrid_Left=300\n");
    IniFile ini(path());
    EXPECT_EQ(ini.readInteger(u"system", u"Grid_Left", 80), 300);

    putLater("[system]\nGrid_Left=301\n"); // the same size, in the same file
    EXPECT_EQ(ini.readInteger(u"system", u"Grid_Left", 80), 301);

    ASSERT_TRUE(QFile::remove(path()));
    EXPECT_EQ(ini.readInteger(u"system", u"Grid_Left", 80), 80);
}

TEST_F(IniFileTest, AWriteKeepsWhatOthersWroteMeanwhile)
{
    IniFile ini(path());
    ini.writeInteger(u"system", u"a", 1);
    put(get() + "b=2\r\n");
    ini.writeInteger(u"system", u"c", 3);
    EXPECT_EQ(get(), "[system]\r\na=1\r\nb=2\r\nc=3\r\n");
}

TEST_F(IniFileTest, UnreadableFileGivesDefaultsAndIsMovedAsideNotOverwritten)
{
    const QByteArray binary("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);
    const QByteArray oversized(IniDocument::kMaxBytes + 10, 'x');
    for (const QByteArray &bytes : {binary, oversized}) {
        put(bytes);
        IniFile ini(path());
        EXPECT_EQ(ini.readInteger(u"system", u"Grid_Left", 80), 80);
        EXPECT_EQ(get(), bytes); // reading never touches the file

        ini.writeInteger(u"system", u"Grid_Left", 90);
        EXPECT_EQ(get(), "[system]\r\nGrid_Left=90\r\n");
        EXPECT_EQ(get("QLBillboard.ini.bad"), bytes);
    }
}

TEST_F(IniFileTest, FailedWriteThrowsAndLeavesFileAndMemoryAsTheyWere)
{
    put("[system]\r\nGrid_Left=300\r\n");
    IniFile ini(path());
    ASSERT_EQ(ini.readInteger(u"system", u"Grid_Left", 80), 300);
    // A file-size limit makes the write fail for root too (a full disk behaves the same way).
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    rlimit tiny = old;
    tiny.rlim_cur = 8;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &tiny), 0);
    EXPECT_THROW(ini.writeString(u"system", u"title1", u"a title longer than eight bytes"), IniWriteError);
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &old), 0);
    EXPECT_EQ(get(), "[system]\r\nGrid_Left=300\r\n");
    EXPECT_FALSE(ini.hasKey(u"system", u"title1"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList({"QLBillboard.ini"})); // no temp left
}

TEST_F(IniFileTest, WriteIntoAMissingFolderThrowsWithThePath)
{
    IniFile ini(dir.filePath("no/such/folder/QLBillboard.ini"));
    try {
        ini.writeInteger(u"system", u"Grid_Left", 5);
        FAIL() << "the write reported success";
    } catch (const IniWriteError &e) {
        EXPECT_EQ(std::string(e.what()), "Unable to write to " + ini.path().toStdString());
    }
    EXPECT_EQ(ini.readInteger(u"system", u"Grid_Left", 80), 80);
}

TEST_F(IniFileTest, BatchWritesOnceOrNotAtAll)
{
    put("[title1]\r\nFontSize=48\r\n");
    IniFile ini(path());
    {
        IniFile::Batch batch(ini);
        ini.writeInteger(u"title1", u"FontSize", 20);
        ini.writeString(u"title1", u"FontName", u"Sans");
        EXPECT_EQ(get(), "[title1]\r\nFontSize=48\r\n"); // nothing on disk before commit
        EXPECT_EQ(ini.readInteger(u"title1", u"FontSize", 0), 20);
        // Ends without commit, as when a later step of the save throws.
    }
    EXPECT_EQ(ini.readInteger(u"title1", u"FontSize", 0), 48);
    EXPECT_FALSE(ini.hasKey(u"title1", u"FontName"));
    EXPECT_EQ(get(), "[title1]\r\nFontSize=48\r\n");

    {
        IniFile::Batch batch(ini);
        ini.writeInteger(u"title1", u"FontSize", 20);
        {
            IniFile::Batch inner(ini); // joins the outer batch
            ini.writeString(u"title1", u"FontName", u"Sans");
            inner.commit();
        }
        EXPECT_EQ(get(), "[title1]\r\nFontSize=48\r\n");
        batch.commit();
    }
    EXPECT_EQ(get(), "[title1]\r\nFontSize=20\r\nFontName=Sans\r\n");
}

} // namespace
