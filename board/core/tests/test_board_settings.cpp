#include "board/board_settings.h"

#include "settings/ini_file.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace qlkb::board;
using qlkb::settings::IniFile;

namespace {

class BoardSettingsTest : public ::testing::Test
{
protected:
    QString path(const char *name = "QLBillboard.ini") const { return dir.filePath(QString::fromUtf8(name)); }
    void put(const QByteArray &bytes) const
    {
        QFile f(path());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    QByteArray get(const char *name = "QLBillboard.ini") const
    {
        QFile f(path(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    BoardSettings load() const { return loadBoardSettings(IniFile(path())); }

    QTemporaryDir dir;
};

// Every field changed away from its default, so a key that is not written or not read shows up.
BoardSettings everythingChanged()
{
    BoardSettings s;
    s.gridLeft = 11, s.gridTop = 12, s.gridWidth = 1300, s.gridHeight = 700, s.gridRowHeight = 33;
    s.gridHeaderHeight = 34, s.gridRowCount = 12, s.gridHeaderColor = 0x123456, s.evenColor = -16777201;
    s.oddColor = 0xABCDEF, s.gridTransparent = false, s.booleanIndex = 4, s.showPageInfo = false;
    for (size_t i = 0; i < s.positions.size(); ++i)
        s.positions[i] = QPoint(int(i) * 10 - 5, int(i) * 20 + 1);
    s.logoWidth = 64, s.logoHeight = 65;
    s.titles = {QString::fromUtf8("青岚生产看板"), "Line 2", QString::fromUtf8("三号线 = 装配")};
    s.dateTimeFormat = "yyyy-mm-dd hh:mm:ss", s.show = "101011", s.refreshSeconds = 9, s.barPen = false;
    s.switchMethod = 3;
    s.marqueeWidth = 900, s.marqueeHeight = 60, s.marqueeStep = 3, s.marqueeDelay = 50, s.marqueeMode = 1;
    s.conditionField = 7, s.conditionDirection = 2, s.intThresholds = {-1, 2, 3, 40};
    s.textThresholds = {QString::fromUtf8("急"), "b", "", "d"}, s.thresholdColors = {1, 2, 3, 4};
    s.sortField = 11, s.ascending = false;
    s.panelColor1 = 1, s.panelColor2 = 2, s.colorStyle = 9, s.imageStyle = 4;
    s.chartTitleFontName = QString::fromUtf8("楷体_GB2312"), s.chartTitleFontSize = 20,
    s.chartTitleFontColor = 5;
    s.view3D = false, s.view3DWalls = false, s.chartStartColor = 6, s.chartEndColor = 7, s.chartDirection = 8;
    s.gaugeColors = {8, 9, 10};
    s.totalsPanel = {80, 81, 82, 283, 284, 85};
    s.processColumnStyle = 0;
    for (size_t i = 0; i < s.processBarColors.size(); ++i)
        s.processBarColors[i] = 0x100 + int(i), s.processDoneImages[i] = int(i) + 2;
    s.editorShowOnlyShown = false, s.editorAutoHeight = true, s.dialogShowOnlyShown = false;
    s.switchMonitorHotkey = "Ctrl+F10";
    s.gridFont = StoredFont{"Sans", 12, 0xFF, FontStyle{true, false, true, false}};
    s.gridHeaderFont = StoredFont{QString::fromUtf8("宋体"), 14, 3, FontStyle{false, true, false, true}};
    return s;
}

TEST_F(BoardSettingsTest, MissingFileGivesTheDocumentedDefaults)
{
    const BoardSettings s = load();
    EXPECT_EQ(s, BoardSettings{});
    // A few defaults spelled out, so the struct's initialisers cannot drift unnoticed.
    EXPECT_EQ(s.gridLeft, 80);
    EXPECT_EQ(s.gridRowCount, 8);
    EXPECT_EQ(s.show, "111111");
    EXPECT_EQ(s.thresholdColors, (std::array<qint32, 4>{255, 0xFF0000, 0x8000, 0x8000}));
    EXPECT_EQ(s.panelColor1, 15780518);
    EXPECT_EQ(s.colorStyle, 5);
    EXPECT_EQ(s.imageStyle, 3);
    EXPECT_EQ(s.chartTitleFontName, QString::fromUtf8("宋体"));
    EXPECT_EQ(s.totalsPanel.numberHeight, 129);
    EXPECT_EQ(s.switchMonitorHotkey, "F10");
    EXPECT_EQ(s.gridFont, (StoredFont{QString::fromUtf8("宋体"), 9, 0, FontStyle{}}));
    EXPECT_FALSE(QFile::exists(path()));
}

TEST_F(BoardSettingsTest, ReadsWhatOtherProgramsAndHandsWrite)
{
    put("[SYSTEM]\r\ngrid_left=300\r\nGridTransparent=yes\r\nShowPageInfo=2\r\nGrid_top=0x10\r\n"
        "Grid_width=1,200\r\nShow=11\r\nEvenColor=$FF00000F\r\n[bk]\r\nimagestyle=1\r\n"
        "[grid]\r\nshowgrid_fontstyle=[fsItalic,fsBold]\r\n");
    const BoardSettings s = load();
    EXPECT_EQ(s.gridLeft, 300);
    EXPECT_TRUE(s.gridTransparent);
    EXPECT_TRUE(s.showPageInfo);
    EXPECT_EQ(s.gridTop, 16);
    EXPECT_EQ(s.gridWidth, 1200); // not an integer: the default
    EXPECT_EQ(s.show, "11");
    EXPECT_EQ(s.evenColor, -16777201);
    EXPECT_EQ(s.imageStyle, 1);
    EXPECT_EQ(s.gridFont.style, (FontStyle{true, true, false, false}));
}

TEST_F(BoardSettingsTest, ValuesThatWouldBreakTheBoardArePulledIntoRange)
{
    struct Case
    {
        const char *line;
        int BoardSettings::*field;
        int expected;
    };
    const Case cases[] = {
        {"grid_rowCnt=0", &BoardSettings::gridRowCount, 1},
        {"grid_rowCnt=-3", &BoardSettings::gridRowCount, 1},
        {"refresh_inteval=0", &BoardSettings::refreshSeconds, 1},
        {"refresh_inteval=99999999", &BoardSettings::refreshSeconds, 86400},
        {"Grid_width=-5", &BoardSettings::gridWidth, 1},
        {"Grid_Left=2000000000", &BoardSettings::gridLeft, 32767},
        {"MarqueeDelay=0", &BoardSettings::marqueeDelay, 10},
        {"MarqueeStep=0", &BoardSettings::marqueeStep, 1},
        {"MarqueeMode=7", &BoardSettings::marqueeMode, 2},
        {"titlefontsize=0", &BoardSettings::chartTitleFontSize, 1},
        // Out-of-range indexes with a meaning of their own stay as stored.
        {"ConditionField=12", &BoardSettings::conditionField, 12},
        {"SortField=-1", &BoardSettings::sortField, -1},
        {"ColorStyle=10", &BoardSettings::colorStyle, 10},
    };
    for (const auto &c : cases) {
        put(QByteArray("[system]\n") + c.line + "\n");
        EXPECT_EQ(load().*c.field, c.expected) << c.line;
    }
    put("[Grid]\nShowGrid_FontSize=0\n");
    EXPECT_EQ(load().gridFont.size, 1);
}

TEST_F(BoardSettingsTest, EveryKeyRoundTripsByteForByte)
{
    const BoardSettings changed = everythingChanged();
    {
        IniFile ini(path());
        saveBoardSettings(ini, changed);
    }
    const QByteArray first = get();
    EXPECT_EQ(load(), changed);

    IniFile again(path("copy.ini"));
    saveBoardSettings(again, load());
    EXPECT_EQ(get("copy.ini"), first);

    IniFile same(path());
    saveBoardSettings(same, changed);
    EXPECT_EQ(get(), first);
}

TEST_F(BoardSettingsTest, WritesTheSpellingsOtherProgramsExpect)
{
    IniFile ini(path());
    saveBoardSettings(ini, BoardSettings{});
    const QByteArray text = get();
    for (const char *line :
         {"\r\ngrid_left=80\r\n", "\r\nBoolean_index=0\r\n", "\r\nDateTimeFormat=\r\n", "\r\npng3top=300\r\n",
          "[BK]\r\nImageStyle=3\r\n", "[Hotkey]\r\nSwitchMonitor=F10\r\n",
          "[Grid]\r\nShowGrid_FontName=", "\r\ncxStyle_header_FontStyle=[]\r\n"})
        EXPECT_TRUE(text.contains(line)) << line;
    // The gauge font is set by hand only; the board never writes it.
    EXPECT_FALSE(text.contains("Cp1Font"));
}

} // namespace
