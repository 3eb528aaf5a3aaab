/*
 * Checks the board background painter and picture loader through their public functions.
 * renderBackground and paintBackground turn a BackgroundLook into pixels, backgroundLookFor turns
 * stored BackgroundSettings plus an optional picture into that look, and decodePicture and
 * loadPicture turn bytes or a file into a QImage, or a null image with an error text. Gradient
 * tests paint a red-to-blue ramp and read back how far along it each probe pixel lies. Picture
 * tests lay a small green picture with one red corner over a flat grey background, so each style's
 * placement shows at known pixels. Loading tests build JPEG, PNG and BMP data in memory or in a
 * temporary folder, patch headers to make damaged or oversized input, and check both the null
 * result and the error wording.
 */
#include "board_paint/background.h"
#include "board_paint/bmp.h"
#include "board_paint/color.h"

#include <QBuffer>
#include <QPainter>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace qlkb::paint;

namespace {

// Start and end of every probed ramp: red falls while blue rises, so the blue channel alone tells
// the position.
const QColor kStart(255, 0, 0);
const QColor kEnd(0, 0, 255);

// Position along the red-to-blue ramp: 0 at the start colour, 1 at the end colour.
double rampAt(const QImage &image, QPoint p)
{
    const QRgb c = image.pixel(p);
    // Only blue is read: 0 at pure red, 255 at pure blue; a pixel (128, 0, 127) gives 127 / 255 ≈
    // 0.50.
    return qBlue(c) / 255.0;
}

// Renders one gradient kind over the red-to-blue ramp at 100 x 60 unless another size is given; no
// picture is set, so only the gradient shows.
QImage gradient(GradientKind kind, QSize size = {100, 60})
{
    BackgroundLook look;
    look.start = kStart;
    look.end = kEnd;
    look.kind = kind;
    return renderBackground(size, look);
}

} // namespace

TEST(BackgroundGradient, EveryKindRunsTheWayItsNameSays)
{
    // Probes on a 100 x 60 area: corners, middle, middle of the left edge, middle of the top edge.
    const QPoint TL(0, 0), TR(99, 0), BL(0, 59), BR(99, 59), C(50, 30), ML(0, 30), MT(50, 0);
    struct Probe
    {
        QPoint at;
        double t;
    };
    struct Case
    {
        GradientKind kind;
        std::vector<Probe> probes;
    };
    // Each probe names the expected ramp position, checked within 0.05, about 13 of 255 blue
    // levels. DiagonalDown puts the off-diagonal corners TR and BL halfway, at 0.5, and each Box
    // kind is the mirror of its Center kind, swapping 0 and 1 between the edges and the middle.
    const Case cases[] = {
        {GradientKind::BigSquareBox, {{TL, 0}, {ML, 0}, {C, 1}, {MT, 0.41}}},
        {GradientKind::DiagonalDown, {{TL, 0}, {BR, 1}, {TR, 0.5}, {BL, 0.5}}},
        {GradientKind::DiagonalUp, {{BL, 0}, {TR, 1}, {TL, 0.5}, {BR, 0.5}}},
        {GradientKind::HorizontalBox, {{ML, 0}, {TR, 0}, {C, 1}, {MT, 1}}},
        {GradientKind::HorizontalCenter, {{ML, 1}, {TR, 1}, {C, 0}, {MT, 0}}},
        {GradientKind::HorizontalEnd, {{ML, 0}, {TR, 1}, {C, 0.5}, {MT, 0.5}}},
        {GradientKind::SquareBox, {{TL, 0}, {ML, 0}, {MT, 0}, {C, 1}}},
        {GradientKind::VerticalBox, {{MT, 0}, {BL, 0}, {C, 1}, {ML, 1}}},
        {GradientKind::VerticalCenter, {{MT, 1}, {BL, 1}, {C, 0}, {ML, 0}}},
        {GradientKind::VerticalEnd, {{MT, 0}, {BL, 1}, {ML, 0.5}, {C, 0.5}}},
    };
    for (const auto &c : cases) {
        const QImage image = gradient(c.kind);
        // The image must keep the requested 100 x 60 so the probe coordinates, up to (99, 59), lie
        // inside it.
        ASSERT_EQ(image.size(), QSize(100, 60));
        for (const auto &probe : c.probes)
            EXPECT_NEAR(rampAt(image, probe.at), probe.t, 0.05)
                << "kind " << static_cast<int>(c.kind) << " at " << probe.at.x() << "," << probe.at.y();
    }
}

TEST(BackgroundGradient, EqualColoursGiveOneFlatColourForEveryKind)
{
    // A look whose start and end are left unset renders one flat colour, so every kind must give
    // the same pixel at the corners and the middle; every index below kGradientKindCount must map
    // to a kind.
    for (int k = 0; k < kGradientKindCount; ++k) {
        BackgroundLook look;
        look.kind = *gradientKindFromIndex(k);
        const QImage image = renderBackground({64, 48}, look);
        for (QPoint p : {QPoint(0, 0), QPoint(63, 47), QPoint(31, 20)})
            EXPECT_EQ(image.pixel(p), qRgb(166, 202, 240)) << k;
    }
}

TEST(BackgroundGradient, DegenerateAreasAreSafe)
{
    // A zero or negative width gives a null image rather than a painted one.
    EXPECT_TRUE(renderBackground({0, 10}, BackgroundLook{}).isNull());
    EXPECT_TRUE(renderBackground({-5, 10}, BackgroundLook{}).isNull());
    // A 1 x 1 area still yields a 1 x 1 image for every kind.
    for (int k = 0; k < kGradientKindCount; ++k) {
        const QImage line = gradient(*gradientKindFromIndex(k), {1, 1});
        EXPECT_EQ(line.size(), QSize(1, 1));
    }
    // A target in another format gets the same pixels.
    QImage rgb888(50, 20, QImage::Format_RGB888);
    BackgroundLook look;
    look.start = kStart;
    look.end = kEnd;
    // The kind stays at the look's default, which the comparison below takes to be HorizontalEnd;
    // only the top-left pixel is compared, where that ramp is at its start colour.
    paintBackground(rgb888, look);
    EXPECT_EQ(rgb888.pixel(0, 0), gradient(GradientKind::HorizontalEnd, {50, 20}).pixel(0, 0));
}

TEST(BackgroundPicture, EachStyleCoversTheAreaTheWayItsNameSays)
{
    // A 20 x 10 green picture whose top-left pixel is red, over a flat grey gradient.
    QImage picture(20, 10, QImage::Format_RGB32);
    picture.fill(QColor(0, 200, 0));
    // A single red pixel marks the picture's top-left corner, showing where and at what scale each
    // style places it.
    picture.setPixel(0, 0, qRgb(255, 0, 0));
    const QRgb grey = qRgb(128, 128, 128);
    const QRgb red = qRgb(255, 0, 0);
    const QRgb green = qRgb(0, 200, 0);
    struct Expect
    {
        QPoint at;
        QRgb color;
    };
    struct Case
    {
        PictureStyle style;
        std::vector<Expect> expects;
    };
    // Expected colours follow from a 20 x 10 picture on a 100 x 60 area. Center offsets it by
    // ((100 - 20) / 2, (60 - 10) / 2) = (40, 25). Stretch scales it 5 x 6, so source pixel (0, 0)
    // covers (0..4, 0..5). Tiled repeats it every 20 x 10, putting red at tile origins such as
    // (20, 10) and (80, 50). Fill leaves no grey anywhere and no red at (0, 0).
    const Case cases[] = {
        {PictureStyle::Center, {{{40, 25}, red}, {{45, 30}, green}, {{0, 0}, grey}, {{39, 25}, grey}}},
        {PictureStyle::Clip, {{{0, 0}, red}, {{19, 9}, green}, {{20, 0}, grey}, {{0, 10}, grey}}},
        {PictureStyle::Fill, {{{0, 0}, green}, {{99, 59}, green}, {{50, 30}, green}}},
        {PictureStyle::Stretch, {{{1, 1}, red}, {{99, 59}, green}, {{50, 30}, green}}},
        {PictureStyle::Tiled, {{{0, 0}, red}, {{20, 10}, red}, {{80, 50}, red}, {{19, 9}, green}}},
    };
    for (const auto &c : cases) {
        BackgroundLook look;
        // Equal grey start and end make every pixel the picture leaves uncovered exactly grey.
        look.start = look.end = QColor(grey);
        look.picture = picture;
        look.pictureStyle = c.style;
        const QImage image = renderBackground({100, 60}, look);
        for (const auto &e : c.expects)
            EXPECT_EQ(image.pixel(e.at), e.color)
                << "style " << static_cast<int>(c.style) << " at " << e.at.x() << "," << e.at.y();
    }
}

TEST(BackgroundLookFor, FollowsTheSettingsAndThePicture)
{
    // Default settings give the same colour at both ends, the HorizontalEnd kind and no picture.
    BackgroundSettings defaults;
    const BackgroundLook plain = backgroundLookFor(defaults, {});
    EXPECT_EQ(plain.start, QColor(166, 202, 240));
    EXPECT_EQ(plain.end, QColor(166, 202, 240));
    EXPECT_EQ(plain.kind, GradientKind::HorizontalEnd);
    EXPECT_TRUE(plain.picture.isNull());

    BackgroundSettings custom;
    // The stored colours keep red in the low byte: 255 becomes red and 0xFF0000 becomes blue, as
    // the expectations below show.
    custom.panelColor1 = 255;
    custom.panelColor2 = 0xFF0000;
    // Stored style numbers 0 and 9 map to BigSquareBox and VerticalEnd; 12 and -1 are not mapped
    // and fall back to HorizontalEnd.
    for (auto [stored, kind] :
         {std::pair{0, GradientKind::BigSquareBox}, std::pair{9, GradientKind::VerticalEnd},
          std::pair{12, GradientKind::HorizontalEnd}, std::pair{-1, GradientKind::HorizontalEnd}}) {
        custom.colorStyle = stored;
        const BackgroundLook look = backgroundLookFor(custom, {});
        EXPECT_EQ(look.kind, kind) << stored;
        EXPECT_EQ(look.start, QColor(255, 0, 0));
        EXPECT_EQ(look.end, QColor(0, 0, 255));
    }

    QImage picture(4, 4, QImage::Format_RGB32);
    picture.fill(Qt::white);
    // Stored picture styles 0, 3 and 4 map to Center, Stretch and Tiled; 7 is not mapped and falls
    // back to Center.
    for (auto [stored, style] : {std::pair{0, PictureStyle::Center}, std::pair{4, PictureStyle::Tiled},
                                 std::pair{3, PictureStyle::Stretch}, std::pair{7, PictureStyle::Center}}) {
        custom.imageStyle = stored;
        const BackgroundLook look = backgroundLookFor(custom, picture);
        EXPECT_EQ(look.pictureStyle, style) << stored;
        EXPECT_FALSE(look.picture.isNull());
        // Under a picture the board's silver design gradient shows, not the panel colours.
        EXPECT_EQ(look.start, boardColor(kColorSilver));
    }
}

TEST(PictureLoading, DecodesJpegAndRejectsDamagedOrHugeFiles)
{
    // The photo is written as JPEG at quality 95 into memory, so the decoder is tried on real
    // encoder output.
    QImage photo(64, 32, QImage::Format_RGB32);
    photo.fill(QColor(30, 120, 200));
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(photo.save(&buffer, "JPG", 95));

    QString error;
    const QImage decoded = decodePicture(jpeg, &error);
    ASSERT_FALSE(decoded.isNull()) << error.toStdString();
    EXPECT_EQ(decoded.size(), QSize(64, 32));

    // Empty input and plain text both give a null image, and the text case must also leave an
    // error.
    EXPECT_TRUE(decodePicture(QByteArray(), &error).isNull());
    EXPECT_TRUE(decodePicture(QByteArray("this is no picture at all"), &error).isNull());
    EXPECT_FALSE(error.isEmpty());
    // A file cut to a third may either fail or decode at full size with the missing part filled
    // in, so both outcomes pass; an image of any other size fails.
    EXPECT_TRUE(decodePicture(jpeg.left(jpeg.size() / 3), &error).isNull() ||
                decodePicture(jpeg.left(jpeg.size() / 3), &error).size() == QSize(64, 32));

    // A JPEG header that claims 60000 x 60000 pixels is refused before decoding.
    QByteArray huge = jpeg;
    // 0xFF 0xC0 starts the baseline frame header. After its two length bytes and one precision
    // byte come the height at +5 and the width at +7, each two bytes big-endian.
    const int sof = huge.indexOf("\xFF\xC0");
    ASSERT_GT(sof, 0);
    huge[sof + 5] = static_cast<char>(0xEA); // height 0xEA60 = 60000
    huge[sof + 6] = static_cast<char>(0x60);
    huge[sof + 7] = static_cast<char>(0xEA);
    huge[sof + 8] = static_cast<char>(0x60);
    // The refusal must come from the header's claimed size, before any pixels are decoded.
    EXPECT_TRUE(decodePicture(huge, &error).isNull());
    EXPECT_TRUE(error.contains(QLatin1String("too large"))) << error.toStdString();

    // A PNG chunk that claims more bytes than the file holds is refused before the PNG library would
    // allocate the claimed size.
    QByteArray png;
    {
        QBuffer out(&png);
        out.open(QIODevice::WriteOnly);
        ASSERT_TRUE(photo.save(&out, "PNG"));
    }
    ASSERT_FALSE(decodePicture(png, &error).isNull()) << error.toStdString();
    // Cutting four bytes before the IEND tag removes that final chunk together with its length
    // field, so the appended tEXt chunk becomes the last thing in the file.
    QByteArray lying = png.left(png.indexOf("IEND") - 4);
    lying.append(QByteArray("\x72\x00\x00\x00tEXtComment", 15));
    EXPECT_TRUE(decodePicture(lying, &error).isNull());
    EXPECT_TRUE(error.contains(QLatin1String("runs past the end"))) << error.toStdString();

    // Only the board's picture formats are decoded: an XPM (a C source text Qt would parse) is refused.
    const QByteArray xpm("/* XPM */\nstatic char *x[] = {\"2 1 1 1\", \"a c #FF0000\", \"aa\"};\n");
    // The XPM text is refused by its format before any parser reads it, and the error names the
    // accepted formats.
    EXPECT_TRUE(decodePicture(xpm, &error).isNull());
    EXPECT_TRUE(error.contains(QLatin1String("JPEG, PNG or BMP"))) << error.toStdString();

    // A missing file gives a null image and an error naming the file.
    EXPECT_TRUE(loadPicture(QStringLiteral("/nonexistent/back.jpg"), &error).isNull());
    EXPECT_TRUE(error.contains(QLatin1String("back.jpg")));
}

TEST(PictureLoading, TakesCameraPhotosAndTheLargestGridBitmap)
{
    // The large files go into a temporary folder, which is removed with its contents when the test
    // ends.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    struct Case
    {
        const char *file;
        const char *format;
        QSize size;
    };
    const Case cases[] = {
        {"back.jpg", "JPG", {8000, 5000}},            // a 40-megapixel camera photo
        {"ChartGridBack.bmp", nullptr, {6000, 3200}}, // the grid rectangle of a very large wall screen
    };
    for (const auto &c : cases) {
        QImage picture(c.size, QImage::Format_RGB32);
        picture.fill(QColor(30, 120, 200));
        const QString path = dir.filePath(QLatin1String(c.file));
        QString error;
        if (c.format)
            ASSERT_TRUE(picture.save(path, c.format, 50));
        else
            ASSERT_TRUE(writeBmp32File(path, picture, &error)) << error.toStdString();
        // Dropping the source image before loading keeps only one large picture in memory at a
        // time.
        picture = QImage();
        const QImage loaded = loadPicture(path, &error);
        ASSERT_FALSE(loaded.isNull()) << c.file << ": " << error.toStdString();
        // Both sizes must come back whole, so whatever size limit the loader keeps must admit
        // these dimensions.
        EXPECT_EQ(loaded.size(), c.size);
    }
}
