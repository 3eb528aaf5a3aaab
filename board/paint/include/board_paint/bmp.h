#pragma once
// ChartGridBack.bmp: an uncompressed Windows bitmap with the 40-byte info header, 32 bits per pixel
// (blue, green, red, unused), rows bottom first, no colour table, no row padding. Qt writes only
// 24-bit bitmaps, so this writer is our own; the reader also takes 24-bit and top-down files.
#include <QByteArray>
#include <QImage>
#include <QString>

namespace qlkb::paint {

// Limits of what the reader accepts (and the writer produces).
inline constexpr int kMaxBmpSide = 32768;
inline constexpr qint64 kMaxBmpPixelBytes = 256ll * 1024 * 1024;

// The file bytes of `image` (any format; converted to RGB32, alpha dropped, unused byte written 0).
// An empty QByteArray for a null image or one beyond the limits.
QByteArray encodeBmp32(const QImage &image);

// Writes the file through a temporary file in the same folder that is renamed over `path`, so a
// reader never sees a partly written file. False with `error` set when it cannot be written.
bool writeBmp32File(const QString &path, const QImage &image, QString *error);

// Decodes an uncompressed 24- or 32-bit bitmap into an RGB32 image. A null image and `error` for
// anything else: wrong signature, unsupported depth or compression, sizes beyond the limits, data
// shorter than the header promises.
QImage decodeBmp(const QByteArray &bytes, QString *error);

// Reads and decodes a bitmap file (files larger than the limits are refused before reading).
QImage readBmpFile(const QString &path, QString *error);

} // namespace qlkb::paint
