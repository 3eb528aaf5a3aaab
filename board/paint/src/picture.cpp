#include "board_paint/background.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QtEndian>

namespace qlkb::paint {

namespace {

// A PNG whose chunk claims more bytes than the file holds makes the PNG library allocate the claimed
// size (up to 2 GiB) before it notices; such a file is damaged, so it is refused before decoding.
bool pngChunksFit(const QByteArray &bytes)
{
    static const QByteArray signature("\x89PNG\r\n\x1a\n", 8);
    if (!bytes.startsWith(signature))
        return true;
    qsizetype at = signature.size();
    while (at + 8 <= bytes.size()) {
        const quint64 length = qFromBigEndian<quint32>(bytes.constData() + at);
        if (length + 12 > quint64(bytes.size() - at))
            return false;
        if (QByteArrayView(bytes.constData() + at + 4, 4) == "IEND")
            return true;
        at += 12 + qsizetype(length);
    }
    return true;
}

} // namespace

QImage decodePicture(const QByteArray &bytes, QString *error)
{
    auto fail = [error](const QString &why) {
        if (error)
            *error = why;
        return QImage();
    };
    if (bytes.isEmpty())
        return fail(QStringLiteral("picture is empty"));
    if (bytes.size() > kMaxPictureFileBytes)
        return fail(QStringLiteral("picture is larger than %1 bytes").arg(kMaxPictureFileBytes));

    if (!pngChunksFit(bytes))
        return fail(QStringLiteral("damaged picture: a PNG chunk runs past the end of the file"));

    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    // The reader's own default limit (128 MB) refuses photos far below ours.
    reader.setAllocationLimit(static_cast<int>(kMaxPicturePixels * 4 / (1024 * 1024)) + 1);
    if (!reader.canRead())
        return fail(QStringLiteral("not a picture in a known format"));
    // The board's pictures are photos, icons and the grid bitmap; the other formats Qt knows (XPM,
    // SVG, ...) are parsers nobody needs here.
    static const QList<QByteArray> boardFormats = {"jpeg", "jpg", "png", "bmp"};
    if (!boardFormats.contains(reader.format()))
        return fail(QStringLiteral("a %1 picture; pictures must be JPEG, PNG or BMP")
                        .arg(QString::fromLatin1(reader.format())));
    const QSize size = reader.size();
    auto tooLarge = [](QSize s) {
        return s.width() > kMaxPictureSide || s.height() > kMaxPictureSide ||
               static_cast<qint64>(s.width()) * s.height() > kMaxPicturePixels;
    };
    if (size.isValid() && tooLarge(size))
        return fail(
            QStringLiteral("picture of %1 x %2 pixels is too large").arg(size.width()).arg(size.height()));
    QImage image = reader.read();
    if (image.isNull())
        return fail(QStringLiteral("damaged picture: %1").arg(reader.errorString()));
    if (tooLarge(image.size()))
        return fail(
            QStringLiteral("picture of %1 x %2 pixels is too large").arg(image.width()).arg(image.height()));
    return image;
}

QImage loadPicture(const QString &path, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("%1: %2").arg(path, file.errorString());
        return {};
    }
    if (file.size() > kMaxPictureFileBytes) {
        if (error)
            *error = QStringLiteral("%1: larger than %2 bytes").arg(path).arg(kMaxPictureFileBytes);
        return {};
    }
    QString why;
    QImage image = decodePicture(file.readAll(), &why);
    if (image.isNull() && error)
        *error = QStringLiteral("%1: %2").arg(path, why);
    return image;
}

} // namespace qlkb::paint
