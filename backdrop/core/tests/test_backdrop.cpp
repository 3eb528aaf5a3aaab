/*
 * Tests readBackdropSettings and renderBackdrop. Each test writes a settings file, a picture or
 * both into a temporary folder and renders for a fixed 1920 x 1080 screen. It then reads the
 * written bitmap back with readBmpFile and compares its pixels with a whole-screen background from
 * renderBackground, taken at the grid rectangle. Unusable rectangles and folders are checked for
 * an error text, and the bitmap written earlier must stay untouched.
 */
#include "backdrop_core/backdrop.h"
#include "board_paint/bmp.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace qlkb;
using namespace qlkb::backdrop;

namespace {

// Every render and every reference background uses this size, so the bitmap and the board it is
// compared with are cut from the same screen.
const QSize kScreen(1920, 1080);

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    // ASSERT in a void helper returns only from the helper, so a failed open lets the calling test
    // go on without the file.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

QImage readBitmap(const QDir &dir)
{
    QString error;
    const QImage image = paint::readBmpFile(dir.filePath(kBitmapFileName), &error);
    // EXPECT, not ASSERT, because the helper returns a value; a null image is then caught by the
    // caller's size assertion.
    EXPECT_FALSE(image.isNull()) << error.toStdString();
    return image;
}

// Every pixel of the bitmap shows the board background at (Grid_Left + x, Grid_top + y).
void expectMatchesBoard(const QImage &bitmap, const QImage &board, QPoint gridTopLeft)
{
    // All mismatches are counted rather than stopping at the first. Masking with 0xFFFFFF compares
    // only the RGB bits and ignores the top byte of each pixel.
    int mismatches = 0;
    for (int y = 0; y < bitmap.height(); ++y)
        for (int x = 0; x < bitmap.width(); ++x)
            if ((bitmap.pixel(x, y) & 0xFFFFFF) != (board.pixel(gridTopLeft + QPoint(x, y)) & 0xFFFFFF))
                ++mismatches;
    EXPECT_EQ(mismatches, 0);
}

QByteArray jpegOf(QSize size, QColor color)
{
    // JPEG at quality 100 is still lossy, so tests that read picture colours back allow a few
    // steps with EXPECT_NEAR.
    QImage image(size, QImage::Format_RGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG", 100);
    return bytes;
}

} // namespace

TEST(Backdrop, WithoutSettingsWritesTheSkyBlueDefaultBitmap)
{
    QTemporaryDir dir;
    const auto outcome = renderBackdrop(dir.path(), kScreen);
    ASSERT_TRUE(outcome.written) << outcome.error.toStdString();
    EXPECT_TRUE(outcome.notes.isEmpty());
    // A 54-byte header plus 4 bytes a pixel for 1200 x 800 gives 3,840,054 bytes, so the default
    // bitmap is 32 bits a pixel.
    EXPECT_EQ(QFile(QDir(dir.path()).filePath(kBitmapFileName)).size(), 54 + 4 * 1200 * 800);
    const QImage bitmap = readBitmap(QDir(dir.path()));
    ASSERT_EQ(bitmap.size(), QSize(1200, 800));
    int other = 0;
    for (int y = 0; y < bitmap.height(); ++y)
        for (int x = 0; x < bitmap.width(); ++x)
            other += bitmap.pixel(x, y) != qRgb(166, 202, 240);
    EXPECT_EQ(other, 0);
}

TEST(Backdrop, BitmapMatchesTheBoardBackgroundForEverySetting)
{
    // One settings text, the grid rectangle it must parse to, and the gradient kind its colour
    // style must give.
    struct Case
    {
        const char *ini;
        backdrop::GridRect grid;
        paint::GradientKind kind;
    };
    // Section and key names are read in any letter case. "$10" parses as 16 and "0x00FF00" as hex,
    // and without grid keys the rectangle is (80, 200, 1200, 800).
    const Case cases[] = {
        {"[system]\nColorStyle=0\npanel_color1=255\npanel_color2=16711680\n",
         {80, 200, 1200, 800},
         paint::GradientKind::BigSquareBox},
        {"[SYSTEM]\ngrid_left=300\nGRID_TOP=$10\nGrid_width=640\nGrid_Height=480\nColorStyle=8\n"
         "panel_color1=0x00FF00\npanel_color2=0\n",
         {300, 16, 640, 480},
         paint::GradientKind::VerticalCenter},
        // An index beyond the map keeps HorizontalEnd with the panel colours.
        {"[system]\nColorStyle=12\npanel_color1=255\npanel_color2=65280\nGrid_Left=0\nGrid_top=0\n",
         {0, 0, 1200, 800},
         paint::GradientKind::HorizontalEnd},
        {"[system]\nColorStyle=1\npanel_color1=-2147483622\npanel_color2=8421504\n",
         {80, 200, 1200, 800},
         paint::GradientKind::DiagonalDown},
    };
    for (const auto &c : cases) {
        QTemporaryDir dir;
        writeFile(QDir(dir.path()).filePath(kSettingsFileName), c.ini);
        const BackdropSettings settings = readBackdropSettings(QDir(dir.path()).filePath(kSettingsFileName));
        EXPECT_EQ(settings.grid, c.grid) << c.ini;
        // The reference look is built from the parsed settings, so the comparison checks the crop
        // and not the colour mapping twice.
        const paint::BackgroundLook look = paint::backgroundLookFor(settings.background, {});
        EXPECT_EQ(look.kind, c.kind) << c.ini;

        const auto outcome = renderBackdrop(dir.path(), kScreen);
        ASSERT_TRUE(outcome.written) << outcome.error.toStdString();
        const QImage bitmap = readBitmap(QDir(dir.path()));
        ASSERT_EQ(bitmap.size(), c.grid.toRect().size());
        // In the first case bitmap pixel (0, 0) must equal board pixel (80, 200), and (1199, 799)
        // must equal (1279, 999).
        expectMatchesBoard(bitmap, paint::renderBackground(kScreen, look), c.grid.toRect().topLeft());
    }
}

TEST(Backdrop, BackJpgIsDrawnInItsStyleAndADamagedOneFallsBackToTheGradient)
{
    QTemporaryDir dir;
    const QDir folder(dir.path());
    // Both panel colours are the same, so the fallback gradient after the damaged picture is one
    // flat colour.
    writeFile(folder.filePath(kSettingsFileName),
              "[BK]\nImageStyle=7\n[system]\npanel_color1=255\npanel_color2=255\n");
    writeFile(folder.filePath(kPictureFileName), jpegOf({400, 300}, QColor(20, 160, 60)));

    auto outcome = renderBackdrop(dir.path(), kScreen);
    ASSERT_TRUE(outcome.written) << outcome.error.toStdString();
    QImage bitmap = readBitmap(folder);
    // ImageStyle 7 draws the picture centred: on a 1920 x 1080 screen it covers (760, 390)-(1159, 689).
    // Bitmap pixel (x, y) is screen pixel (80 + x, 200 + y).
    const QRgb inside = bitmap.pixel(900 - 80, 500 - 200);
    EXPECT_NEAR(qGreen(inside), 160, 3);
    EXPECT_NEAR(qRed(inside), 20, 3);
    // Around it the board's silver, not the panel colours.
    EXPECT_EQ(bitmap.pixel(0, 0), qRgb(192, 192, 192));

    // The file now holds bytes that cannot be decoded as a picture. The render must still write a
    // bitmap and leave exactly one note naming back.jpg.
    writeFile(folder.filePath(kPictureFileName), "\xFF\xD8\xFF\xE0 this is not a JPEG any more");
    outcome = renderBackdrop(dir.path(), kScreen);
    ASSERT_TRUE(outcome.written) << outcome.error.toStdString();
    ASSERT_EQ(outcome.notes.size(), 1);
    EXPECT_TRUE(outcome.notes[0].contains(QLatin1String("back.jpg"))) << outcome.notes[0].toStdString();
    bitmap = readBitmap(folder);
    // With both panel colours at 255 the whole bitmap is expected as pure red, shown by the two
    // opposite corners.
    EXPECT_EQ(bitmap.pixel(0, 0), qRgb(255, 0, 0));
    EXPECT_EQ(bitmap.pixel(1199, 799), qRgb(255, 0, 0));
}

TEST(Backdrop, FindsBackJpgInAnyLetterCaseAsTheBoardDoes)
{
    QTemporaryDir dir;
    const QDir folder(dir.path());
    // No settings file, so the default image style applies to the upper-case file name.
    writeFile(folder.filePath(QStringLiteral("BACK.JPG")), jpegOf({64, 48}, QColor(200, 30, 30)));
    const auto outcome = renderBackdrop(dir.path(), kScreen);
    ASSERT_TRUE(outcome.written) << outcome.error.toStdString();
    // Stretched over the screen (ImageStyle 3), so the whole bitmap shows the picture's red.
    const QImage bitmap = readBitmap(folder);
    // Bitmap (600, 400) is screen (680, 600), well inside the stretched picture.
    EXPECT_NEAR(qRed(bitmap.pixel(600, 400)), 200, 4);
    EXPECT_NEAR(qGreen(bitmap.pixel(600, 400)), 30, 4);
}

TEST(Backdrop, RectangleBeyondTheScreenKeepsItsSizeAndContinuesTheEdge)
{
    QTemporaryDir dir;
    const QDir folder(dir.path());
    writeFile(folder.filePath(kSettingsFileName),
              "[system]\nColorStyle=5\npanel_color1=0\npanel_color2=16777215\nGrid_Left=1800\nGrid_top=1000\n"
              "Grid_width=300\nGrid_Height=200\n");
    const auto outcome = renderBackdrop(dir.path(), kScreen);
    ASSERT_TRUE(outcome.written) << outcome.error.toStdString();
    // Only 120 x 80 of the 300 x 200 rectangle lies on the screen, and that case must give one
    // note.
    EXPECT_EQ(outcome.notes.size(), 1);
    const QImage bitmap = readBitmap(folder);
    ASSERT_EQ(bitmap.size(), QSize(300, 200));
    // Panel colours 0 and 0xFFFFFF and style 5 repeat the settings text, so this board is the one
    // the bitmap was cut from.
    const QImage board = paint::renderBackground(kScreen, paint::backgroundLookFor({0, 0xFFFFFF, 5, 3}, {}));
    EXPECT_EQ(bitmap.pixel(0, 0), board.pixel(1800, 1000));
    EXPECT_EQ(bitmap.pixel(119, 79), board.pixel(1919, 1079));
    // Beyond the right and bottom edges the last screen column and row continue.
    EXPECT_EQ(bitmap.pixel(299, 199), board.pixel(1919, 1079));
    // Bitmap (50, 150) would be screen (1850, 1150). Row 1150 is past the bottom, so it takes row
    // 1079.
    EXPECT_EQ(bitmap.pixel(50, 150), board.pixel(1850, 1079));

    // Wholly off the screen (to the left) still gives a bitmap of the asked size.
    const QImage off = captureRect(board, QRect(-5000, 10, 64, 32));
    ASSERT_EQ(off.size(), QSize(64, 32));
    // Column 63 maps to screen x -4937, which clamps to column 0 of the same row.
    EXPECT_EQ(off.pixel(63, 0), board.pixel(0, 10));
}

TEST(Backdrop, UnusableRectangleGivesAnErrorAndKeepsTheEarlierBitmap)
{
    QTemporaryDir dir;
    const QDir folder(dir.path());
    // The first render, with no settings, leaves a default bitmap whose size the failures must not
    // change.
    ASSERT_TRUE(renderBackdrop(dir.path(), kScreen).written);
    const qint64 before = QFile(folder.filePath(kBitmapFileName)).size();
    // Zero or negative sizes, sizes too large alone or in area, and edges at the int limits must
    // each be refused before anything is written.
    const char *inis[] = {
        "[system]\nGrid_width=0\n",         "[system]\nGrid_Height=-20\n",
        "[system]\nGrid_width=100000\n",    "[system]\nGrid_width=30000\nGrid_Height=30000\n",
        "[system]\nGrid_Left=2147483647\n", // would overflow every coordinate after it
        "[system]\nGrid_top=-2147483648\n",
    };
    for (const char *ini : inis) {
        writeFile(folder.filePath(kSettingsFileName), ini);
        const auto outcome = renderBackdrop(dir.path(), kScreen);
        EXPECT_FALSE(outcome.written) << ini;
        EXPECT_TRUE(outcome.error.contains(QLatin1String("grid rectangle"))) << outcome.error.toStdString();
        EXPECT_EQ(QFile(folder.filePath(kBitmapFileName)).size(), before) << ini;
    }
    // After six refusals only the settings file and the first bitmap remain, so a refused render
    // leaves no partial file.
    EXPECT_EQ(folder.entryList(QDir::Files).size(), 2); // the settings and the bitmap, no leftovers
}

TEST(Backdrop, UnwritableFolderIsReported)
{
    QTemporaryDir dir; // a folder that is not there, whoever runs the test
    // A folder two levels under a fresh temporary directory cannot exist, so the write must fail
    // and the error must name the bitmap file.
    const auto outcome = renderBackdrop(QDir(dir.path()).filePath(QStringLiteral("missing/board")), kScreen);
    EXPECT_FALSE(outcome.written);
    EXPECT_TRUE(outcome.error.contains(QLatin1String("ChartGridBack.bmp"))) << outcome.error.toStdString();
}
