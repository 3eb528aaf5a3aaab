/*
 * Checks loadBoardSettings and saveBoardSettings through IniFile on a QLBillboard.ini in a fresh
 * temporary folder. A missing file gives the struct's defaults, and hand-written files are read
 * leniently with out-of-range values pulled back into range. Numbered keys land in their own
 * fields, a save followed by a load returns the same values and the same bytes, and the written
 * key spellings are checked.
 */
#include "board_core/board_settings.h"

#include "settings/ini_file.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace qlkb::board;
using qlkb::settings::IniFile;

namespace {

// Each test gets its own QTemporaryDir, so no file carries over from one test to the next.
class BoardSettingsTest : public ::testing::Test
{
protected:
    QString path(const char *name = "QLBillboard.ini") const { return dir.filePath(QString::fromUtf8(name)); }
    // WriteOnly truncates, so each put() replaces the whole file, and every loop case starts from
    // only its own keys.
    void put(const QByteArray &bytes) const
    {
        QFile f(path());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    // A file that cannot be opened gives empty bytes, which then fails the byte comparison instead
    // of stopping the test.
    QByteArray get(const char *name = "QLBillboard.ini") const
    {
        QFile f(path(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Opens a new IniFile on every call, so each load sees the latest put().
    BoardSettings load() const { return loadBoardSettings(IniFile(path())); }

    QTemporaryDir dir;
};

// Every field changed away from its default, so a key that is not written or not read shows up.
BoardSettings everythingChanged()
{
    // The fields are assigned in comma-separated expressions. These are ordinary assignments
    // evaluated left to right, several to a statement.
    BoardSettings s;
    s.gridLeft = 11, s.gridTop = 12, s.gridWidth = 1300, s.gridHeight = 700, s.gridRowHeight = 33;
    // -16777201 is the signed 32-bit value of 0xFF00000F: 0x100000000 - 0xFF00000F = 16777201. The
    // $FF00000F read test expects the same value.
    s.gridHeaderHeight = 34, s.gridRowCount = 12, s.gridHeaderColor = 0x123456, s.evenColor = -16777201;
    s.oddColor = 0xABCDEF, s.gridTransparent = false, s.booleanIndex = 4, s.showPageInfo = false;
    // With i = 0 the x becomes -5, so negative coordinates are written and read too.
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
    s.qualityGaugeColors = {11, 12, 13};
    s.totalsPanel = {80, 81, 82, 283, 284, 85};
    s.processColumnStyle = 0;
    // Both arrays are filled in one statement through the comma operator, using the same index.
    for (size_t i = 0; i < s.processBarColors.size(); ++i)
        s.processBarColors[i] = 0x100 + int(i), s.processDoneImages[i] = int(i) + 2;
    s.editorShowOnlyShown = false, s.editorAutoHeight = true, s.dialogShowOnlyShown = false;
    s.switchMonitorHotkey = "Ctrl+F10";
    s.gridFont = StoredFont{"Sans", 12, 0xFF, FontStyle{true, false, true, false}};
    s.gridHeaderFont = StoredFont{QString::fromUtf8("宋体"), 14, 3, FontStyle{false, true, false, true}};
    return s;
}

// Loading a missing file must give exactly a default-constructed BoardSettings, and it must not
// create the file.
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

// Section and key names match regardless of case. "yes" and 2 both count as true, 0x10 reads as 16
// and a $-prefixed hex value reads as a signed colour. A bracketed style list sets only the styles
// it names.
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
    // The pointer to an int member lets one loop check fields of different names against the
    // expected value.
    struct Case
    {
        const char *line;
        int BoardSettings::*field;
        int expected;
    };
    // Each value is pulled into the field's range. For example, rowCnt 0 or -3 gives 1, a refresh
    // of 99999999 gives 86400, and gridLeft 2000000000 gives 32767 while gridTop -40000 gives
    // -32768. Indexes whose out-of-range values mean something, such as a sort field of -1, are
    // kept.
    const Case cases[] = {
        {"grid_rowCnt=0", &BoardSettings::gridRowCount, 1},
        {"grid_rowCnt=-3", &BoardSettings::gridRowCount, 1},
        {"refresh_inteval=0", &BoardSettings::refreshSeconds, 1},
        {"refresh_inteval=99999999", &BoardSettings::refreshSeconds, 86400},
        {"Grid_width=-5", &BoardSettings::gridWidth, 1},
        {"Grid_Left=2000000000", &BoardSettings::gridLeft, 32767},
        {"MarqueeDelay=0", &BoardSettings::marqueeDelay, 5},
        {"MarqueeDelay=60000", &BoardSettings::marqueeDelay, 100},
        {"boolean_index=-1", &BoardSettings::booleanIndex, 0},
        {"boolean_index=18", &BoardSettings::booleanIndex, 17},
        {"MarqueeStep=0", &BoardSettings::marqueeStep, 1},
        {"MarqueeMode=7", &BoardSettings::marqueeMode, 2},
        {"titlefontsize=0", &BoardSettings::chartTitleFontSize, 1},
        {"Grid_top=-40000", &BoardSettings::gridTop, -32768},
        {"logo_width=-1", &BoardSettings::logoWidth, 0},
        {"MarqueeHeight=-1", &BoardSettings::marqueeHeight, 0},
        {"Cp1FontSize=5000", &BoardSettings::gaugeFontSize, 1000}, // read only, but still in range
        // Out-of-range indexes with a meaning of their own stay as stored.
        {"ConditionField=12", &BoardSettings::conditionField, 12},
        {"SortField=-1", &BoardSettings::sortField, -1},
        {"ColorStyle=10", &BoardSettings::colorStyle, 10},
    };
    // The streamed line names the failing case in the output.
    for (const auto &c : cases) {
        put(QByteArray("[system]\n") + c.line + "\n");
        EXPECT_EQ(load().*c.field, c.expected) << c.line;
    }
    // Positions and the totals panel are pulled into the same range: -40000 gives -32768, and
    // 40000 gives 32767.
    put("[system]\nPageInfo_top=-40000\npng_w=-1\npng3Top=40000\n");
    const BoardSettings s = load();
    EXPECT_EQ(s.positions[size_t(PlacedElement::PageInfo)].y(), -32768);
    EXPECT_EQ(s.totalsPanel.iconWidth, 0);
    EXPECT_EQ(s.totalsPanel.doneIconTop, 32767);
    // Done-image indexes follow the same 0..17 range as boolean_index: 18 gives 17, and -2 gives
    // 0.
    put("[system]\ncbb_imgIndex1=18\ncbb_imgIndex9=-2\n");
    EXPECT_EQ(load().processDoneImages[0], 17);
    EXPECT_EQ(load().processDoneImages[8], 0);
    // Font keys live in the [Grid] section; a size of 0 becomes 1.
    put("[Grid]\nShowGrid_FontSize=0\n");
    EXPECT_EQ(load().gridFont.size, 1);
}

// Writing and reading back cannot tell two keys with swapped fields apart: a hand-written file can.
TEST_F(BoardSettingsTest, NumberedAndNestedKeysReadTheirOwnFields)
{
    // Numbered keys count from 1 into arrays indexed from 0. For example, title3 fills titles[2],
    // con4 fills index 3, and Color_boolean_9 fills processBarColors[8]. Circle1 keys go to the
    // gauge colours and Circle2 keys to the quality gauge colours.
    put("[system]\r\ntitle1_left=-1\r\ntitle1_top=2\r\nPageInfo_left=3\r\nPageInfo_top=4\r\n"
        "title1=a\r\ntitle3=c\r\n"
        "con1_i=11\r\ncon4_i=14\r\ncon1_s=x\r\ncon4_s=y\r\ncolor1=21\r\ncolor4=24\r\n"
        "Circle1Color1=31\r\nCircle1Color3=33\r\nCircle2Color1=34\r\nCircle2Color3=36\r\n"
        "png_w=41\r\npng_h=42\r\npng1Top=43\r\npng3Top=44\r\nnum_w=45\r\nnum_h=46\r\n"
        "Color_boolean_1=51\r\nColor_boolean_9=59\r\ncbb_imgIndex1=6\r\ncbb_imgIndex9=9\r\n");
    BoardSettings expected;
    expected.positions[size_t(PlacedElement::Title1)] = QPoint(-1, 2);
    expected.positions[size_t(PlacedElement::PageInfo)] = QPoint(3, 4);
    expected.titles[0] = "a", expected.titles[2] = "c";
    expected.intThresholds[0] = 11, expected.intThresholds[3] = 14;
    expected.textThresholds[0] = "x", expected.textThresholds[3] = "y";
    expected.thresholdColors[0] = 21, expected.thresholdColors[3] = 24;
    expected.gaugeColors[0] = 31, expected.gaugeColors[2] = 33;
    expected.qualityGaugeColors[0] = 34, expected.qualityGaugeColors[2] = 36;
    // png_w, png_h, png1Top, png3Top, num_w and num_h fill the totals panel in that order.
    expected.totalsPanel = {41, 42, 43, 44, 45, 46};
    expected.processBarColors[0] = 51, expected.processBarColors[8] = 59;
    expected.processDoneImages[0] = 6, expected.processDoneImages[8] = 9;

    const BoardSettings s = load();
    EXPECT_EQ(s.positions, expected.positions);
    EXPECT_EQ(s.titles, expected.titles);
    EXPECT_EQ(s.intThresholds, expected.intThresholds);
    EXPECT_EQ(s.textThresholds, expected.textThresholds);
    EXPECT_EQ(s.thresholdColors, expected.thresholdColors);
    EXPECT_EQ(s.gaugeColors, expected.gaugeColors);
    EXPECT_EQ(s.qualityGaugeColors, expected.qualityGaugeColors);
    EXPECT_EQ(s.totalsPanel, expected.totalsPanel);
    EXPECT_EQ(s.processBarColors, expected.processBarColors);
    EXPECT_EQ(s.processDoneImages, expected.processDoneImages);
    // The full comparison also catches a key that filled some unrelated field as well as its own.
    EXPECT_EQ(s, expected); // and nothing else changed
}

// Three checks on one save. Loading returns exactly what was saved. Saving the loaded values into
// a new file gives the same bytes, so nothing is lost or reformatted on the way. Saving the same
// values over the existing file again gives the same bytes.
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

// The defaults must appear with the CRLF line endings and the mixed-case spellings shown. An empty
// DateTimeFormat is still written, and an empty font style is written as [].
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
