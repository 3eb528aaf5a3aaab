/*
 * Runs BoardBackdrop's whole job. renderBackdrop reads the stored grid rectangle and background
 * settings. It stops when captureRectProblem rejects the rectangle or the screen has no size,
 * loads back.jpg when one exists, paints the full screen through board_paint, cuts the grid out
 * with captureRect and writes it as a 32-bit BMP. Each failure fills outcome.error and returns
 * with written false, while a damaged picture or a rectangle beyond the screen only adds a note.
 */
#include "backdrop_core/backdrop.h"

#include "board_core/board_settings.h"
#include "board_paint/bmp.h"
#include "settings/ini_file.h"

#include <QDir>
#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace qlkb::backdrop {

BackdropSettings readBackdropSettings(const QString &iniPath)
{
    // As stored: a rectangle the board would pull into range is refused here, not drawn elsewhere.
    const board::BoardSettings stored = board::readStoredBoardSettings(settings::IniFile(iniPath));
    BackdropSettings s;
    // Aggregate initialisation fills the members in declaration order, so these brace lists depend
    // on that order.
    s.background = {stored.panelColor1, stored.panelColor2, stored.colorStyle, stored.imageStyle};
    s.grid = {stored.gridLeft, stored.gridTop, stored.gridWidth, stored.gridHeight};
    return s;
}

QString captureRectProblem(const GridRect &grid)
{
    // The values are widened to 64 bits before the byte count 4 * w * h is formed, for example
    // 65536 x 65536 gives 2^34, which 32 bits cannot hold; the side checks run first through
    // short-circuiting.
    const qint64 w = grid.width;
    const qint64 h = grid.height;
    if (w <= 0 || h <= 0)
        return QStringLiteral(
                   "the grid rectangle of %1 x %2 pixels is empty (Grid_width and Grid_Height must be "
                   "positive)")
            .arg(w)
            .arg(h);
    if (w > paint::kMaxBmpSide || h > paint::kMaxBmpSide || 4 * w * h > paint::kMaxBmpPixelBytes)
        return QStringLiteral("the grid rectangle of %1 x %2 pixels is too large for a bitmap").arg(w).arg(h);
    // The cast comes before std::abs because the absolute value of the most negative 32-bit
    // integer overflows a 32-bit int.
    if (std::abs(static_cast<qint64>(grid.left)) > kMaxGridOffset ||
        std::abs(static_cast<qint64>(grid.top)) > kMaxGridOffset)
        return QStringLiteral("the grid rectangle at (%1, %2) lies too far off the screen")
            .arg(grid.left)
            .arg(grid.top);
    return {};
}

QImage captureRect(const QImage &screen, const QRect &grid)
{
    // A null result here means the allocation failed, and renderBackdrop reports it as out of
    // memory.
    QImage out(grid.size(), QImage::Format_RGB32);
    if (out.isNull() || screen.isNull())
        return out;
    // After conversion every scan line holds QRgb words, which can be copied one by one.
    const QImage source = screen.convertToFormat(QImage::Format_RGB32);
    const int sw = source.width();
    const int sh = source.height();
    // For each column the screen column it shows; inside the screen a straight copy.
    std::vector<int> columns(static_cast<std::size_t>(grid.width()));
    for (int x = 0; x < grid.width(); ++x)
        columns[static_cast<std::size_t>(x)] = std::clamp(grid.left() + x, 0, sw - 1);
    // Rows are clamped the same way; the earlier null check keeps sw and sh at 1 or more, so the
    // clamp ranges are valid.
    for (int y = 0; y < grid.height(); ++y) {
        const auto *src =
            reinterpret_cast<const QRgb *>(source.constScanLine(std::clamp(grid.top() + y, 0, sh - 1)));
        auto *dst = reinterpret_cast<QRgb *>(out.scanLine(y));
        for (int x = 0; x < grid.width(); ++x)
            dst[x] = src[columns[static_cast<std::size_t>(x)]];
    }
    return out;
}

BackdropOutcome renderBackdrop(const QString &folder, QSize screenSize)
{
    BackdropOutcome outcome;
    const QDir dir(folder);
    const BackdropSettings settings = readBackdropSettings(dir.filePath(kSettingsFileName));
    // The rectangle is checked before anything is loaded or painted.
    outcome.error = captureRectProblem(settings.grid);
    if (!outcome.error.isEmpty())
        return outcome;
    if (screenSize.isEmpty()) {
        outcome.error = QStringLiteral("the screen has no size");
        return outcome;
    }

    QImage picture;
    // The board finds back.jpg in any letter case (BACK.JPG copied from a Windows machine); so must we.
    const QStringList pictures = dir.entryList({kPictureFileName}, QDir::Files | QDir::Hidden, QDir::Name);
    if (!pictures.isEmpty()) {
        // An exact back.jpg wins; otherwise the first match in name order is used.
        const QString picturePath = pictures.contains(kPictureFileName) ? dir.filePath(kPictureFileName)
                                                                        : dir.filePath(pictures.first());
        QString why;
        picture = paint::loadPicture(picturePath, &why);
        // A picture that cannot be loaded is only noted, and the gradient is painted instead.
        if (picture.isNull())
            outcome.notes << QStringLiteral("%1; painting the colour gradient instead").arg(why);
    }

    const QRect screenRect(QPoint(0, 0), screenSize);
    const QRect grid = settings.grid.toRect();
    if (!screenRect.contains(grid))
        outcome.notes << QStringLiteral(
                             "the grid rectangle (%1, %2, %3 x %4) reaches beyond the %5 x %6 screen; the "
                             "screen's edge continues there")
                             .arg(grid.left())
                             .arg(grid.top())
                             .arg(grid.width())
                             .arg(grid.height())
                             .arg(screenSize.width())
                             .arg(screenSize.height());

    // The whole screen is painted, not just the grid, so the cut-out matches the background at the
    // grid's position on the screen.
    const QImage screen =
        paint::renderBackground(screenSize, paint::backgroundLookFor(settings.background, picture));
    if (screen.isNull()) {
        outcome.error = QStringLiteral("out of memory for a %1 x %2 screen")
                            .arg(screenSize.width())
                            .arg(screenSize.height());
        return outcome;
    }
    const QImage bitmap = captureRect(screen, grid);
    if (bitmap.isNull()) {
        outcome.error =
            QStringLiteral("out of memory for the %1 x %2 bitmap").arg(grid.width()).arg(grid.height());
        return outcome;
    }
    // writeBmp32File decides written and fills outcome.error when it fails.
    outcome.written = paint::writeBmp32File(dir.filePath(kBitmapFileName), bitmap, &outcome.error);
    return outcome;
}

} // namespace qlkb::backdrop
