/*
 * Writes and reads uncompressed Windows bitmaps held in memory or in files. encodeBmp32 builds a
 * 54-byte header and then 32-bit pixel rows stored bottom row first. writeBmp32File saves those
 * bytes through QSaveFile. decodeBmp checks the headers and size limits first, then copies 24- or
 * 32-bit rows into an opaque RGB32 image. readBmpFile limits the file size before reading the
 * whole file into decodeBmp. Every failure gives a null result, and the reason goes into the
 * optional error string.
 */
#include "board_paint/bmp.h"

#include <QFile>
#include <QSaveFile>
#include <cstring>

namespace qlkb::paint {

namespace {

// The BITMAPFILEHEADER and BITMAPINFOHEADER sizes; pixels written here begin right after both, at
// byte 54.
constexpr int kFileHeaderBytes = 14;
constexpr int kInfoHeaderBytes = 40;
constexpr int kPixelOffset = kFileHeaderBytes + kInfoHeaderBytes;

// Stores v little-endian, low byte first, as every bitmap header field is.
void put16(char *at, std::uint16_t v)
{
    at[0] = static_cast<char>(v & 0xFF);
    at[1] = static_cast<char>(v >> 8);
}

void put32(char *at, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        at[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

// Reads a little-endian value by starting at the highest byte and shifting it up; bytes 36 00 00
// 00 give 54.
std::uint32_t get32(const char *at)
{
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | static_cast<unsigned char>(at[i]);
    return v;
}

std::uint16_t get16(const char *at)
{
    return static_cast<std::uint16_t>(static_cast<unsigned char>(at[0]) |
                                      (static_cast<unsigned char>(at[1]) << 8));
}

// Lets decoding return in one statement: it sets the reason only when the caller asked for one and
// gives a null image.
QImage fail(QString *error, const QString &why)
{
    if (error)
        *error = why;
    return {};
}

} // namespace

QByteArray encodeBmp32(const QImage &image)
{
    // A null or oversized image gives an empty array, which writeBmp32File treats as its only
    // failure signal.
    if (image.isNull() || image.width() > kMaxBmpSide || image.height() > kMaxBmpSide)
        return {};
    // Computed in 64 bits so that width times height times 4 cannot overflow before the limit
    // check.
    const qint64 pixelBytes = 4ll * image.width() * image.height();
    if (pixelBytes > kMaxBmpPixelBytes)
        return {};
    // RGB32 gives a fixed 4-byte layout per pixel whatever the source format was.
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    const int w = rgb.width();
    const int h = rgb.height();

    // For a 2 x 3 image the pixels take 24 bytes and the array holds 78 bytes; the header fields
    // that are not set stay zero from this fill.
    QByteArray out(static_cast<qsizetype>(kPixelOffset + pixelBytes), '\0');
    char *p = out.data();
    p[0] = 'B';
    p[1] = 'M';
    put32(p + 2, static_cast<std::uint32_t>(kPixelOffset + pixelBytes));
    put32(p + 10, kPixelOffset);
    put32(p + 14, kInfoHeaderBytes);
    put32(p + 18, static_cast<std::uint32_t>(w));
    // A positive height tells readers that rows are stored bottom-up, which the loop below
    // follows.
    put32(p + 22, static_cast<std::uint32_t>(h));
    put16(p + 26, 1);
    put16(p + 28, 32);
    // Compression 0 means plain RGB with no bit masks.
    put32(p + 30, 0);
    put32(p + 34, static_cast<std::uint32_t>(pixelBytes));
    // Resolutions, colours used and important colours stay 0.

    char *row = p + kPixelOffset;
    // Bottom-up order: the last scanline of the image is written first.
    for (int y = h - 1; y >= 0; --y) {
        const auto *src = reinterpret_cast<const QRgb *>(rgb.constScanLine(y));
        for (int x = 0; x < w; ++x) {
            row[0] = static_cast<char>(qBlue(src[x]));
            row[1] = static_cast<char>(qGreen(src[x]));
            row[2] = static_cast<char>(qRed(src[x]));
            // The fourth byte is written as 0, so alpha is not kept.
            row[3] = 0;
            row += 4;
        }
    }
    return out;
}

bool writeBmp32File(const QString &path, const QImage &image, QString *error)
{
    const QByteArray bytes = encodeBmp32(image);
    // encodeBmp32 returns an empty array only for a null or oversized image, so the message tells
    // those two cases apart.
    if (bytes.isEmpty()) {
        if (error)
            *error = image.isNull() ? QStringLiteral("no picture to write")
                                    : QStringLiteral("picture of %1 x %2 pixels is too large to write")
                                          .arg(image.width())
                                          .arg(image.height());
        return false;
    }
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // write leaves any earlier file in place.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        if (error)
            *error = QStringLiteral("cannot write %1: %2").arg(path, file.errorString());
        return false;
    }
    return true;
}

QImage decodeBmp(const QByteArray &bytes, QString *error)
{
    if (bytes.size() < kPixelOffset)
        return fail(error, QStringLiteral("bitmap shorter than its headers"));
    const char *p = bytes.constData();
    if (p[0] != 'B' || p[1] != 'M')
        return fail(error, QStringLiteral("not a bitmap (no BM signature)"));
    const std::uint32_t offset = get32(p + 10);
    const std::uint32_t infoSize = get32(p + 14);
    // Headers larger than 40 bytes are accepted, and their extra fields are skipped through the
    // pixel offset.
    if (infoSize < kInfoHeaderBytes)
        return fail(error, QStringLiteral("unsupported bitmap header of %1 bytes").arg(infoSize));
    const auto width = static_cast<std::int32_t>(get32(p + 18));
    const auto rawHeight = static_cast<std::int32_t>(get32(p + 22));
    const std::uint16_t planes = get16(p + 26);
    const std::uint16_t bits = get16(p + 28);
    const std::uint32_t compression = get32(p + 30);
    if (planes != 1)
        return fail(error, QStringLiteral("bitmap with %1 planes").arg(planes));
    if (bits != 32 && bits != 24)
        return fail(error, QStringLiteral("unsupported bitmap depth of %1 bits").arg(bits));
    if (compression != 0)
        return fail(error, QStringLiteral("compressed bitmaps are not supported"));
    // INT32_MIN is rejected because its negation below would overflow.
    if (width <= 0 || rawHeight == 0 || rawHeight == INT32_MIN)
        return fail(error, QStringLiteral("bitmap of %1 x %2 pixels").arg(width).arg(rawHeight));
    // A negative height marks top-down rows.
    const bool bottomUp = rawHeight > 0;
    const std::int32_t height = bottomUp ? rawHeight : -rawHeight;
    if (width > kMaxBmpSide || height > kMaxBmpSide)
        return fail(error, QStringLiteral("bitmap of %1 x %2 pixels is too large").arg(width).arg(height));
    // 24-bit rows are padded to 4 bytes: a width of 5 takes 15 bytes, rounded up to 16.
    const qint64 rowBytes = bits == 32 ? 4ll * width : (3ll * width + 3) / 4 * 4;
    const qint64 pixelBytes = rowBytes * height;
    if (pixelBytes > kMaxBmpPixelBytes)
        return fail(error, QStringLiteral("bitmap of %1 x %2 pixels is too large").arg(width).arg(height));
    // The pixel data must start after both headers, lie inside the buffer and be fully present;
    // the subtraction runs only once offset is known to be no more than the size.
    if (offset < kFileHeaderBytes + infoSize || offset > static_cast<std::uint64_t>(bytes.size()) ||
        static_cast<qint64>(bytes.size()) - offset < pixelBytes)
        return fail(error, QStringLiteral("bitmap shorter than its %1 x %2 pixels").arg(width).arg(height));

    QImage image(width, height, QImage::Format_RGB32);
    if (image.isNull())
        return fail(error, QStringLiteral("out of memory for a %1 x %2 bitmap").arg(width).arg(height));
    const auto *data = reinterpret_cast<const unsigned char *>(p + offset);
    // Bytes per pixel, 3 or 4; in 32-bit data the fourth byte is ignored and each pixel is made
    // opaque.
    const int step = bits / 8;
    for (int row = 0; row < height; ++row) {
        const unsigned char *src = data + row * rowBytes;
        // Bottom-up data fills the image from its last line upwards.
        auto *dst = reinterpret_cast<QRgb *>(image.scanLine(bottomUp ? height - 1 - row : row));
        for (int x = 0; x < width; ++x, src += step)
            dst[x] = qRgb(src[2], src[1], src[0]);
    }
    return image;
}

QImage readBmpFile(const QString &path, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return fail(error, QStringLiteral("%1: %2").arg(path, file.errorString()));
    // Checked before readAll so that a huge file is never loaded; the 4096 bytes allow room for
    // headers beyond the pixel limit.
    if (file.size() > kMaxBmpPixelBytes + 4096)
        return fail(error, QStringLiteral("%1: larger than any accepted bitmap").arg(path));
    QString why;
    QImage image = decodeBmp(file.readAll(), &why);
    if (image.isNull())
        return fail(error, QStringLiteral("%1: %2").arg(path, why));
    return image;
}

} // namespace qlkb::paint
