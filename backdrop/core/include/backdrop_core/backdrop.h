#pragma once
// BoardBackdrop's work, without a window: read the board's settings and back.jpg from its folder,
// paint the board background at the screen's size, and save the part under the order grid as
// ChartGridBack.bmp. Pure QImage work (Qt::Gui, no widgets); any thread.
#include "board_paint/background.h"

#include <QImage>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>

namespace qlkb::backdrop {

inline const QString kSettingsFileName = QStringLiteral("QLBillboard.ini");
inline const QString kPictureFileName = QStringLiteral("back.jpg");
inline const QString kBitmapFileName = QStringLiteral("ChartGridBack.bmp");

// The grid rectangle as stored: [system] Grid_Left, Grid_top, Grid_width, Grid_Height, in screen pixels
// (their defaults are the board's, board_core/setting_keys.h).
struct GridRect
{
    qint32 left = 0;
    qint32 top = 0;
    qint32 width = 0;
    qint32 height = 0;
    // Only for a rectangle that passes captureRectProblem (other values overflow a QRect).
    QRect toRect() const { return QRect(left, top, width, height); }
    bool operator==(const GridRect &) const = default;
};

// Grid rectangles further off the screen than this are refused as nonsense.
inline constexpr qint32 kMaxGridOffset = 1 << 20;

struct BackdropSettings
{
    paint::BackgroundSettings background;
    GridRect grid;
};

// Reads the keys BoardBackdrop uses through the board's key table, as stored; a missing file or key gives
// the board's default.
BackdropSettings readBackdropSettings(const QString &iniPath);

// Why `grid` cannot be captured (zero or negative size, a bitmap beyond the writer's limits, a position
// beyond kMaxGridOffset), or an empty text when it can.
QString captureRectProblem(const GridRect &grid);

// The pixels of `screen` under `grid`, always grid.width() x grid.height(). Where the rectangle reaches
// beyond the screen, the screen's nearest edge pixels continue, so the bitmap still matches the board
// wherever the board shows it. `grid` must pass captureRectProblem.
QImage captureRect(const QImage &screen, const QRect &grid);

struct BackdropOutcome
{
    bool written = false;
    QString error;     // why nothing was written
    QStringList notes; // what was worked around (damaged back.jpg, rectangle beyond the screen)
};

// The whole run for the board folder `folder` and a screen of `screenSize` pixels.
BackdropOutcome renderBackdrop(const QString &folder, QSize screenSize);

} // namespace qlkb::backdrop
