#pragma once
// Bar and line charts of the board's chart screens, painted with QPainter into any paint device.
// Data and look are plain values; painting keeps every bar, line, mark and label inside the given
// rectangle whatever the values (negative, zero, huge, not finite, many points). Any thread.
#include <QColor>
#include <QFont>
#include <QImage>
#include <QList>
#include <QRect>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>

class QPainter;

namespace qlkb::paint {

enum class ChartKind { Bars, Lines };

// The order is the stored [system] direction index (0..9).
enum class ChartGradientDirection {
    TopBottom,
    BottomTop,
    LeftRight,
    RightLeft,
    FromCenter,
    FromTopLeft,
    FromBottomLeft,
    Radial,
    DiagonalUp,
    DiagonalDown,
};
// Stored index to direction; nullopt outside 0..9.
std::optional<ChartGradientDirection> chartGradientDirectionFromIndex(std::int64_t index);

struct ChartSeries
{
    QString name;         // shown in the legend; the legend is left out when every name is empty
    QList<double> values; // one per point; a value that is not finite is drawn as 0
    QColor color;         // line colour; bars colour each point from the palette instead
};

struct ChartData
{
    QString title;
    QStringList labels;        // one per point; points beyond the labels get an empty label
    QList<ChartSeries> series; // the board uses two
};

struct ChartLook
{
    QFont titleFont{QStringLiteral("宋体"), 32};
    QColor titleColor{Qt::black}; // also the colour of axis labels, point labels and the legend
    bool view3D = true;
    bool walls = true;
    bool barBorder = true;           // [system] BarPen
    QColor gradientStart{Qt::white}; // [system] StartColor
    QColor gradientEnd{Qt::blue};    // [system] EndColor
    ChartGradientDirection direction = ChartGradientDirection::TopBottom;
    // ChartGridBack.bmp when it exists: drawn stretched over the whole chart instead of the gradient,
    // and the back wall is left out.
    QImage backImage;
};

// The colour of point `index` on a chart that colours each point on its own.
QColor chartPointColor(int index);

// Paints the whole chart (background, title, walls, axes, series, value marks, legend) into `area`.
void paintChart(QPainter &painter, const QRect &area, ChartKind kind, const ChartData &data,
                const ChartLook &look);

// Convenience: a new ARGB32 image of `size` with the chart.
QImage renderChart(QSize size, ChartKind kind, const ChartData &data, const ChartLook &look);

} // namespace qlkb::paint
