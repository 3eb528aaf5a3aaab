/*
 * Checks the 32-bit BMP writer and the BMP reader against the file layout, byte by byte.
 * encodeBmp32 turns a QImage into the bytes of a file and writeBmp32File stores them at a path.
 * decodeBmp and readBmpFile turn bytes or a file back into an image, or into a null image with an
 * error text. The header test reads each field back with little-endian helpers, and the
 * damaged-input test patches single fields of a good file. A 3 x 2 sample with six distinct pixels
 * makes wrong row order or channel order visible.
 */
#include "board_paint/background.h"
#include "board_paint/bmp.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstring>
#include <gtest/gtest.h>

using namespace qlkb::paint;

namespace {

// Reads four bytes at `at` as little-endian: the loop starts at the highest byte and shifts each
// earlier one up, so bytes 36 00 00 00 give 54.
std::uint32_t le32(const QByteArray &b, int at)
{
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | static_cast<unsigned char>(b[at + i]);
    return v;
}

// Two-byte little-endian read: the second byte is the high one.
std::uint16_t le16(const QByteArray &b, int at)
{
    return static_cast<std::uint16_t>(static_cast<unsigned char>(b[at]) |
                                      (static_cast<unsigned char>(b[at + 1]) << 8));
}

// 3 x 2 pixels, every one different, so row order and channel order both show.
QImage sample()
{
    QImage image(3, 2, QImage::Format_RGB32);
    image.setPixel(0, 0, qRgb(255, 0, 0));
    image.setPixel(1, 0, qRgb(0, 255, 0));
    image.setPixel(2, 0, qRgb(0, 0, 255));
    image.setPixel(0, 1, qRgb(10, 20, 30));
    image.setPixel(1, 1, qRgb(40, 50, 60));
    image.setPixel(2, 1, qRgb(70, 80, 90));
    return image;
}

} // namespace

TEST(Bmp32Writer, HeaderMatchesTheFileLayout)
{
    const QByteArray b = encodeBmp32(sample());
    const int w = 3, h = 2;
    // 54 header bytes (a 14-byte file header and a 40-byte info header) plus 4 bytes per pixel.
    // 32-bit rows are already a multiple of 4 bytes, so they need no padding: 54 + 24 = 78 here.
    ASSERT_EQ(b.size(), 54 + 4 * w * h);
    EXPECT_EQ(b[0], 'B');
    EXPECT_EQ(b[1], 'M');
    struct Field
    {
        int offset, size;
        std::uint32_t value;
        const char *name;
    };
    // Offsets follow the standard BMP file and info headers; a positive height marks bottom-up
    // rows, and compression 0 means uncompressed pixels.
    const Field fields[] = {
        {2, 4, 54u + 4u * w * h, "file size"},
        {6, 2, 0, "reserved"},
        {8, 2, 0, "reserved"},
        {10, 4, 54, "pixel offset"},
        {14, 4, 40, "info size"},
        {18, 4, 3, "width"},
        {22, 4, 2, "height (bottom-up)"},
        {26, 2, 1, "planes"},
        {28, 2, 32, "bits"},
        {30, 4, 0, "compression"},
        {34, 4, 4u * w * h, "image size"},
        {38, 4, 0, "x resolution"},
        {42, 4, 0, "y resolution"},
        {46, 4, 0, "colours used"},
        {50, 4, 0, "important colours"},
    };
    for (const auto &f : fields)
        EXPECT_EQ(f.size == 4 ? le32(b, f.offset) : le16(b, f.offset), f.value) << f.name;
}

TEST(Bmp32Writer, StoresTheBottomRowFirstAsBlueGreenRedUnused)
{
    const QByteArray b = encodeBmp32(sample());
    // Pixel index i starts 4 * i bytes after the 54-byte header; indexes 0 to 2 hold the bottom
    // row and 3 to 5 the top row.
    auto px = [&b](int index) { return b.mid(54 + 4 * index, 4); };
    // Bottom row of the picture (y = 1) comes first.
    EXPECT_EQ(px(0), QByteArray("\x1e\x14\x0a\x00", 4)); // (10, 20, 30)
    EXPECT_EQ(px(2), QByteArray("\x5a\x50\x46\x00", 4)); // (70, 80, 90)
    // Red comes out as 00 00 FF 00 because the bytes run blue, green, red, then an unused zero
    // byte.
    EXPECT_EQ(px(3), QByteArray("\x00\x00\xff\x00", 4)); // red at (0, 0)
    EXPECT_EQ(px(5), QByteArray("\xff\x00\x00\x00", 4)); // blue at (2, 0)
}

TEST(Bmp32Writer, RoundTripsThroughTheReaderAndAFile)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("ChartGridBack.bmp"));
    QString error;
    // An alpha channel is dropped; the colour stays.
    QImage argb = sample().convertToFormat(QImage::Format_ARGB32);
    // A fully transparent pixel must still be written with its colour, since the 32-bit file keeps
    // no alpha.
    argb.setPixel(1, 1, qRgba(40, 50, 60, 0));
    ASSERT_TRUE(writeBmp32File(path, argb, &error)) << error.toStdString();
    const QImage back = readBmpFile(path, &error);
    ASSERT_FALSE(back.isNull()) << error.toStdString();
    ASSERT_EQ(back.size(), QSize(3, 2));
    // Only the colour channels of the read-back image are compared, rebuilt with qRgb, so any
    // alpha the reader sets is ignored.
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            EXPECT_EQ(qRgb(qRed(back.pixel(x, y)), qGreen(back.pixel(x, y)), qBlue(back.pixel(x, y))),
                      sample().pixel(x, y));
    // Qt's own reader agrees on orientation and colours.
    const QImage viaQt(path);
    ASSERT_FALSE(viaQt.isNull());
    // Qt's pixels are masked to their low 24 bits, leaving only red, green and blue.
    EXPECT_EQ(viaQt.pixel(0, 0) & 0xFFFFFF, sample().pixel(0, 0) & 0xFFFFFF);
    EXPECT_EQ(viaQt.pixel(2, 1) & 0xFFFFFF, sample().pixel(2, 1) & 0xFFFFFF);
    // The unused fourth byte is 0: a reader taking it for alpha would make the board's grid and chart
    // background invisible. The board loads the file through the picture loader.
    const QImage viaBoard = loadPicture(path, &error);
    ASSERT_FALSE(viaBoard.isNull()) << error.toStdString();
    // Whole pixels are compared here, so each reader must return them opaque, as the sample is.
    for (const QImage &read : {viaQt, viaBoard})
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 3; ++x)
                EXPECT_EQ(read.pixel(x, y), sample().pixel(x, y)) << x << "," << y;
}

TEST(Bmp32Writer, ReplacesAnEarlierFileWholeAndLeavesNoTemporaryFiles)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("ChartGridBack.bmp"));
    QString error;
    QImage big(40, 30, QImage::Format_RGB32);
    big.fill(Qt::red);
    ASSERT_TRUE(writeBmp32File(path, big, &error));
    // The second, smaller write must replace the first whole: the file is exactly the 78 bytes of
    // the 3 x 2 sample, with nothing left of the 40 x 30 picture.
    ASSERT_TRUE(writeBmp32File(path, sample(), &error));
    EXPECT_EQ(QFile(path).size(), 54 + 4 * 3 * 2);
    // Only the target file may remain in the folder, so any temporary file used while writing must
    // be gone.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("ChartGridBack.bmp")});
}

TEST(Bmp32Writer, RefusesWhatItCannotWrite)
{
    QString error;
    // A null image encodes to no bytes, and writing one fails as well.
    EXPECT_TRUE(encodeBmp32(QImage()).isEmpty());
    EXPECT_FALSE(writeBmp32File(QStringLiteral("/nonexistent-folder/x.bmp"), sample(), &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(writeBmp32File(QStringLiteral("/tmp/never.bmp"), QImage(), &error));
}

TEST(BmpReader, ReadsTopDownAnd24BitFiles)
{
    // Qt writes 24-bit bottom-up bitmaps with padded rows (3 pixels = 9 bytes + 3 padding).
    QByteArray bmp24;
    {
        QBuffer buffer(&bmp24);
        buffer.open(QIODevice::WriteOnly);
        ASSERT_TRUE(sample().save(&buffer, "BMP"));
    }
    QString error;
    const QImage from24 = decodeBmp(bmp24, &error);
    ASSERT_FALSE(from24.isNull()) << error.toStdString();
    // Pixels from the padded 24-bit rows must land in the same places: the last pixel of the top
    // row and the first of the bottom row.
    EXPECT_EQ(from24.pixel(2, 0), sample().pixel(2, 0));
    EXPECT_EQ(from24.pixel(0, 1), sample().pixel(0, 1));

    // A negative height means the top row comes first.
    QByteArray topDown = encodeBmp32(sample());
    const std::int32_t minusTwo = -2;
    // Overwrites the signed height field at offset 22 with -2 and leaves the pixel bytes
    // unchanged.
    std::memcpy(topDown.data() + 22, &minusTwo, 4);
    const QImage flipped = decodeBmp(topDown, &error);
    ASSERT_FALSE(flipped.isNull());
    // The file's first row holds the sample's bottom row, so read top-down it becomes row 0: pixel
    // (0, 0) equals the sample's (0, 1).
    EXPECT_EQ(flipped.pixel(0, 0), sample().pixel(0, 1));
}

TEST(BmpReader, AnswersDamagedInputWithAClearError)
{
    const QByteArray good = encodeBmp32(sample());
    // Returns a copy of `b` with `v` written little-endian into `size` bytes at `at`; `patched`
    // applies this to the good file.
    auto patchedFrom = [](QByteArray b, int at, std::uint32_t v, int size = 4) {
        for (int i = 0; i < size; ++i)
            b[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
        return b;
    };
    auto patched = [&](int at, std::uint32_t v, int size = 4) { return patchedFrom(good, at, v, size); };
    struct Case
    {
        QByteArray bytes;
        const char *expected;
    };
    // Patched offsets are the header fields checked above: 0 signature, 10 pixel offset, 14 info
    // size, 18 width, 22 height, 28 bits, 30 compression. Width 100000 alone is too large. Height
    // 20000 with width 3 passes the size check and fails only on the missing pixel bytes.
    // 0x80000000 as a height is the most negative 32-bit value, whose negation does not fit in 32
    // bits.
    const Case cases[] = {
        {QByteArray(), "shorter than its headers"},
        {good.left(53), "shorter than its headers"},
        {patched(0, 'X', 1), "no BM signature"},
        {patched(28, 8, 2), "depth of 8"},
        {patched(30, 1), "compressed"},
        {patched(18, 0), "0 x 2"},
        {patched(18, 100000), "too large"},
        {patched(22, 0x80000000u), "pixels"},
        {patched(22, 20000), "shorter than its 3 x 20000 pixels"},
        {patchedFrom(patched(18, 20000), 22, 20000), "20000 x 20000 pixels is too large"},
        {good.left(good.size() - 1), "shorter than its 3 x 2 pixels"},
        {patched(10, 0xFFFFFFF0u), "shorter than"},
        {patched(14, 12), "header of 12 bytes"},
    };
    for (const auto &c : cases) {
        QString error;
        // Each case must give a null image and an error containing its expected words.
        EXPECT_TRUE(decodeBmp(c.bytes, &error).isNull()) << c.expected;
        EXPECT_TRUE(error.contains(QLatin1String(c.expected))) << error.toStdString() << " / " << c.expected;
    }
}
