/*
 * Paints bar and line charts, optionally with a 3D look, onto a QPainter area or into a new
 * transparent image. paintChart builds a ChartPainter for each call. Its constructor finds the
 * point count and the value scale, and paint() then clips to the area and draws the background.
 * After that it runs layout, which must come before any other drawing because it sets the title,
 * legend and plot rectangles and the depth. The walls, axes, series, value marks, category labels
 * and legend are drawn only when the plot is at least 10 pixels in each direction. The background
 * gradient is kept in a per-thread cache shared by all calls on that thread.
 */
#include "board_paint/chart.h"

#include "chart_scale.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <array>
#include <cmath>

namespace qlkb::paint {

using detail::drawableValue;
using detail::markText;
using detail::ValueScale;

namespace {

// Colours that bars take point by point, chosen through chartPointColor; point 12 repeats the
// colour of point 0.
constexpr std::array<QRgb, 12> kPointPalette = {
    0xE74C3C, 0xF39C12, 0x2ECC71, 0x3498DB, 0x9B59B6, 0x1ABC9C,
    0xE67E22, 0xF1C40F, 0x27AE60, 0x2980B9, 0x8E44AD, 0xC0392B,
};

// Line colours for series that give no valid colour of their own, used by series index modulo 2.
const std::array<QColor, 2> kDefaultLineColors = {QColor(214, 39, 40), QColor(44, 160, 44)};

// The chart's height holds this many rows of its axis and mark texts: large enough to be read on a wall
// screen from a distance, small enough to leave the plot most of the room.
constexpr int kTextRowsPerChartHeight = 22;

// Blends the red, green and blue channels linearly, t = 0 giving a and t = 1 giving b; the result
// is always opaque.
QColor mixed(const QColor &a, const QColor &b, double t)
{
    return QColor::fromRgbF(static_cast<float>(a.redF() + (b.redF() - a.redF()) * t),
                            static_cast<float>(a.greenF() + (b.greenF() - a.greenF()) * t),
                            static_cast<float>(a.blueF() + (b.blueF() - a.blueF()) * t));
}

// Bars colour every point on its own; the second series takes a paler shade of the same colour so
// the pair stays recognisable.
QColor barColor(int series, int point)
{
    // Only series 0 keeps the full colour, and every later series gets the 45% paler shade.
    const QColor base = chartPointColor(point);
    return series == 0 ? base : mixed(base, Qt::white, 0.45);
}

QColor lineColor(const ChartData &data, int series)
{
    const QColor given = data.series[series].color;
    if (given.isValid())
        return given;
    return kDefaultLineColors[static_cast<std::size_t>(series) % kDefaultLineColors.size()];
}

// Only shrinks the font: at a height of 40 pixels with a limit of 20 the scale is 0.5, so 24 pt
// becomes 12 pt. The size unit already set on the font is kept, and the size never drops below 1.
QFont scaledFont(QFont font, double maxPixelHeight)
{
    const QFontMetricsF metrics(font);
    if (metrics.height() > maxPixelHeight && metrics.height() > 0) {
        const double scale = maxPixelHeight / metrics.height();
        if (font.pointSizeF() > 0)
            font.setPointSizeF(std::max(1.0, font.pointSizeF() * scale));
        else
            font.setPixelSize(std::max(1, static_cast<int>(font.pixelSize() * scale)));
    }
    return font;
}

// Text in the painter's pen colour with a soft halo of the opposite lightness, readable over gradients
// and back images alike.
void drawHaloText(QPainter &painter, const QRectF &rect, int flags, const QString &text)
{
    const QPen pen = painter.pen();
    // A light pen gets a dark halo, a dark pen a light one, both translucent.
    painter.setPen(pen.color().lightness() > 128 ? QColor(0, 0, 0, 150) : QColor(255, 255, 255, 150));
    for (QPointF offset : {QPointF(-1, 0), QPointF(1, 0), QPointF(0, -1), QPointF(0, 1)})
        painter.drawText(rect.translated(offset), flags, text);
    // The caller's pen is put back so that later text and lines keep their colour.
    painter.setPen(pen);
    painter.drawText(rect, flags, text);
}

void paintGradient(QPainter &painter, const QRectF &area, const ChartLook &look)
{
    const QColor a = look.gradientStart;
    const QColor b = look.gradientEnd;
    // The radial modes use the diagonal so that the end colour reaches the farthest corner: half
    // of it from the centre, all of it from a corner.
    const double diagonal = std::hypot(area.width(), area.height());
    auto linear = [&](QPointF from, QPointF to) {
        QLinearGradient g(from, to);
        g.setColorAt(0, a);
        g.setColorAt(1, b);
        painter.fillRect(area, g);
    };
    auto radial = [&](QPointF centre, double radius) {
        QRadialGradient g(centre, std::max(1.0, radius));
        g.setColorAt(0, a);
        g.setColorAt(1, b);
        painter.fillRect(area, g);
    };
    switch (look.direction) {
    case ChartGradientDirection::TopBottom:
        linear(area.topLeft(), area.bottomLeft());
        break;
    case ChartGradientDirection::BottomTop:
        linear(area.bottomLeft(), area.topLeft());
        break;
    case ChartGradientDirection::LeftRight:
        linear(area.topLeft(), area.topRight());
        break;
    case ChartGradientDirection::RightLeft:
        linear(area.topRight(), area.topLeft());
        break;
    case ChartGradientDirection::FromCenter:
        radial(area.center(), diagonal / 2.0);
        break;
    case ChartGradientDirection::FromTopLeft:
        radial(area.topLeft(), diagonal);
        break;
    case ChartGradientDirection::FromBottomLeft:
        radial(area.bottomLeft(), diagonal);
        break;
    case ChartGradientDirection::Radial: {
        // An ellipse fitted to the area: start colour in the middle, end colour at the edges.
        painter.save();
        // The clip is set before the transform so that it stays on the area in device coordinates.
        painter.setClipRect(area);
        painter.translate(area.center());
        const double r = std::max(1.0, area.width() / 2.0);
        // Stretches the circle of radius width/2 into an ellipse whose vertical radius is
        // height/2. In these local coordinates the area spans -r to r in both axes, so the 3r
        // square below covers it.
        painter.scale(1.0, std::max(1.0, area.height()) / std::max(1.0, area.width()));
        QRadialGradient g(QPointF(0, 0), r);
        g.setColorAt(0, a);
        g.setColorAt(1, b);
        painter.fillRect(QRectF(-r * 1.5, -r * 1.5, r * 3, r * 3), g);
        painter.restore();
        break;
    }
    case ChartGradientDirection::DiagonalUp:
        linear(area.bottomLeft(), area.topRight());
        break;
    case ChartGradientDirection::DiagonalDown:
        linear(area.topLeft(), area.bottomRight());
        break;
    }
}

// The gradient of the last chart painted on this thread, kept so that the next frame of the same size
// and look (the usual case: new data, same settings) is one image copy.
struct GradientCache
{
    // The cache key is size, both colours and direction, because these are everything
    // paintGradient reads from the look.
    QSize size;
    QRgb start = 0;
    QRgb end = 0;
    ChartGradientDirection direction = ChartGradientDirection::TopBottom;
    QImage image;
};

void paintChartBackground(QPainter &painter, const QRectF &area, const ChartLook &look)
{
    // A back image, when set, replaces the gradient and is stretched over the area; the cache is
    // then left as it is.
    if (!look.backImage.isNull()) {
        painter.drawImage(area, look.backImage);
        return;
    }
    thread_local GradientCache cache;
    const QSize size = area.toAlignedRect().size();
    const QRgb start = look.gradientStart.rgba();
    const QRgb end = look.gradientEnd.rgba();
    if (cache.image.isNull() || cache.size != size || cache.start != start || cache.end != end ||
        cache.direction != look.direction) {
        // The gradient is painted at the origin of its own image and placed at the area's aligned
        // top-left corner below.
        cache.image = QImage(size, QImage::Format_ARGB32_Premultiplied);
        cache.image.fill(Qt::transparent);
        QPainter p(&cache.image);
        paintGradient(p, QRectF(QPointF(0, 0), QSizeF(size)), look);
        p.end();
        cache.size = size;
        cache.start = start;
        cache.end = end;
        cache.direction = look.direction;
    }
    painter.drawImage(area.toAlignedRect().topLeft(), cache.image);
}

// Holds references to the painter, data and look, so it must not outlive them; paintChart uses it
// as a temporary for one paint.
class ChartPainter
{
public:
    ChartPainter(QPainter &painter, const QRect &area, ChartKind kind, const ChartData &data,
                 const ChartLook &look)
        : m_p(painter), m_area(area), m_kind(kind), m_data(data), m_look(look)
    {
        // The point count is the largest of the label count and every series length, so short
        // series leave gaps rather than cutting the chart short.
        m_pointCount = static_cast<int>(data.labels.size());
        QList<double> all;
        for (const auto &s : data.series) {
            m_pointCount = std::max(m_pointCount, static_cast<int>(s.values.size()));
            all.append(s.values);
        }
        // One scale covers the values of every series, so all series share one axis.
        m_scale = detail::scaleFor(all);
        // Axis labels, point labels and value marks are read from across the hall: their size follows the
        // chart's height, in the family of the chart's title.
        m_textFont = QFont(look.titleFont.family());
        // For example, a 1080-pixel chart gives 1080 / 22 = 49, clamped to 48; a 440-pixel chart
        // gives 20.
        m_textFont.setPixelSize(std::clamp(area.height() / kTextRowsPerChartHeight, 10, 48));
        m_textFont.setBold(false);
    }

    void paint()
    {
        m_p.save();
        m_p.setClipRect(m_area);
        m_p.setRenderHint(QPainter::Antialiasing, true);
        m_p.setRenderHint(QPainter::TextAntialiasing, true);
        paintChartBackground(m_p, m_area, m_look);
        layout();
        paintTitle();
        // Below this size the plot is too small to draw into, so only the background and title are
        // shown.
        if (m_plot.width() >= 10 && m_plot.height() >= 10) {
            paintWalls();
            paintAxes();
            if (m_kind == ChartKind::Bars)
                paintBars();
            else
                paintLines();
            paintMarks();
            paintCategoryLabels();
            paintLegend();
        }
        m_p.restore();
    }

private:
    // Maps a value to a y pixel in the plot through the shared scale.
    double y(double value) const { return m_scale.pixelOf(value, m_plot.bottom(), m_plot.height()); }
    double value(int series, int point) const
    {
        const auto &values = m_data.series[series].values;
        // A series shorter than the point count reads 0 at the missing points; hasPoint tells the
        // callers that skip them.
        return point < values.size() ? values[point] : 0.0;
    }
    bool hasPoint(int series, int point) const { return point < m_data.series[series].values.size(); }
    // The 3D receding direction: the same distance to the right and upwards.
    QPointF back(double by) const { return {by, -by}; }
    // Width given to each point; the count is taken as at least 1 so that an empty chart divides
    // by 1.
    double slot() const { return m_plot.width() / std::max(1, m_pointCount); }
    bool hasLegend() const
    {
        return std::any_of(m_data.series.begin(), m_data.series.end(),
                           [](const ChartSeries &s) { return !s.name.isEmpty(); });
    }

    // Stacks the parts from the top down: padding, title, legend, a row for value marks, then the
    // plot. The left edge leaves room for the widest tick label and the bottom leaves 1.4 text
    // rows for category labels.
    void layout()
    {
        const QFontMetricsF text(m_textFont);
        const double pad = std::max(4.0, m_area.height() / 60.0);
        double top = m_area.top() + pad;
        if (!m_data.title.isEmpty()) {
            // The title may fill up to a seventh of the chart height, and never less than 8
            // pixels.
            m_titleFont = scaledFont(m_look.titleFont, std::max(8.0, m_area.height() / 7.0));
            const double h = QFontMetricsF(m_titleFont).height();
            m_titleRect = QRectF(m_area.left() + pad, top, m_area.width() - 2 * pad, h);
            top += h + pad / 2;
        }
        if (hasLegend()) {
            m_legendRect = QRectF(m_area.left() + pad, top, m_area.width() - 2 * pad, text.height());
            top += text.height() + pad / 2;
        }
        top += text.height() + 8; // room for the value marks of the highest points
        double axisWidth = 0;
        for (double t : m_scale.ticks())
            axisWidth = std::max(axisWidth, text.horizontalAdvance(m_scale.label(t)));
        const double left = m_area.left() + pad + axisWidth + 10;
        const double bottom = m_area.bottom() + 1 - pad - text.height() * 1.4;
        const double right = m_area.right() + 1 - pad;
        m_plot = QRectF(QPointF(left, top), QPointF(right, bottom));
        if (m_look.view3D)
            m_depth = std::clamp(std::min(m_plot.width(), m_plot.height()) * 0.06, 4.0, 36.0);
        // The plot gives up the depth at the top and the right so that the back faces stay inside
        // the chart.
        m_plot.adjust(0, m_depth, -m_depth, 0);
    }

    void paintTitle()
    {
        if (m_titleRect.isEmpty())
            return;
        m_p.setFont(m_titleFont);
        m_p.setPen(m_look.titleColor);
        const QString text =
            QFontMetricsF(m_titleFont).elidedText(m_data.title, Qt::ElideRight, m_titleRect.width());
        m_p.drawText(m_titleRect, Qt::AlignCenter, text);
    }

    // Large translucent areas are filled without a pen and with whole-pixel edges: stroking or
    // antialiasing a full-HD polygon costs more than the rest of the chart together.
    void paintWalls()
    {
        if (!m_look.walls)
            return;
        const QPen edge(QColor(90, 90, 110, 200), 1);
        m_p.save();
        if (m_look.backImage.isNull()) {
            // The back wall is drawn only over the gradient; over a back image it is left out.
            const QRect wall = m_plot.translated(back(m_depth)).toAlignedRect();
            m_p.setRenderHint(QPainter::Antialiasing, false);
            m_p.fillRect(wall, QColor(255, 255, 255, 70));
            m_p.setPen(edge);
            m_p.setBrush(Qt::NoBrush);
            m_p.drawRect(wall.adjusted(0, 0, -1, -1));
            m_p.setRenderHint(QPainter::Antialiasing, true);
        }
        // The floor under the series; the board's chart has no left wall.
        if (m_depth > 0) {
            const QPointF d = back(m_depth);
            m_p.setPen(Qt::NoPen);
            m_p.setBrush(QColor(210, 215, 225, 150));
            m_p.drawPolygon(QPolygonF{m_plot.bottomLeft(), m_plot.bottomLeft() + d, m_plot.bottomRight() + d,
                                      m_plot.bottomRight()});
            m_p.setPen(edge);
            m_p.drawLine(m_plot.bottomRight(), m_plot.bottomRight() + d);
            m_p.drawLine(m_plot.bottomLeft(), m_plot.bottomLeft() + d);
        }
        m_p.restore();
    }

    // The value axis with its labels and short ticks; no grid lines cross the plot.
    void paintAxes()
    {
        const QPointF d = back(m_depth);
        m_p.setFont(m_textFont);
        const double rowHeight = QFontMetricsF(m_textFont).height();
        for (double t : m_scale.ticks()) {
            const double ty = y(t);
            m_p.setPen(QPen(m_look.titleColor, 1.5));
            m_p.drawLine(QPointF(m_plot.left() - 5, ty), QPointF(m_plot.left(), ty));
            // Each tick label is centred on its tick in a box two rows tall and right-aligned 8
            // pixels left of the plot.
            const QRectF label(m_area.left(), ty - rowHeight, m_plot.left() - m_area.left() - 8,
                               2 * rowHeight);
            drawHaloText(m_p, label, Qt::AlignRight | Qt::AlignVCenter, m_scale.label(t));
        }
        m_p.setPen(QPen(m_look.titleColor, 1.5));
        m_p.drawLine(m_plot.topLeft(), m_plot.bottomLeft());
        const double zero = y(0);
        // The horizontal axis is drawn at value 0, not at the plot bottom, so negative values fall
        // below it.
        m_p.drawLine(QPointF(m_plot.left(), zero), QPointF(m_plot.right(), zero));
        // With negative values the zero line also gets a faint copy at the back of the depth.
        if (m_scale.min < 0) {
            m_p.setPen(QPen(QColor(40, 40, 50, 120), 1));
            m_p.drawLine(QPointF(m_plot.left(), zero) + d, QPointF(m_plot.right(), zero) + d);
        }
    }

    // Front rectangle of bar (series, point), from zero to the value.
    QRectF barRect(int series, int point) const
    {
        const int seriesCount = static_cast<int>(m_data.series.size());
        // A point's bars fill 72% of its slot, centred and split evenly. With a 100-pixel slot and
        // two series each bar is 36 wide and the first starts 14 pixels into the slot.
        const double group = slot() * 0.72;
        const double width = group / seriesCount;
        const double x = m_plot.left() + point * slot() + (slot() - group) / 2 + series * width;
        const double a = y(0);
        const double b = y(value(series, point));
        // min and max make negative bars hang down from the zero line.
        return QRectF(QPointF(x, std::min(a, b)), QPointF(x + width, std::max(a, b)));
    }
    // Bars take 75% of the depth, and barShift centres them inside it.
    double barDepth() const { return m_depth * 0.75; }
    QPointF barShift() const { return back((m_depth - barDepth()) / 2); }

    void paintBars()
    {
        const int seriesCount = static_cast<int>(m_data.series.size());
        const QPointF d = back(barDepth());
        for (int point = 0; point < m_pointCount; ++point) {
            for (int s = 0; s < seriesCount; ++s) {
                // Points missing from a series leave an empty place, not a bar at 0.
                if (!hasPoint(s, point))
                    continue;
                const QRectF r = barRect(s, point).translated(barShift());
                const QColor c = barColor(s, point);
                // The border pen, if any, is set here and outlines the top, side and front faces
                // alike.
                m_p.setPen(m_look.barBorder ? QPen(c.darker(170), 1) : QPen(Qt::NoPen));
                // Only in 3D: the top face is made lighter and the right side face darker.
                if (m_depth > 0) {
                    m_p.setBrush(c.lighter(125));
                    m_p.drawPolygon(QPolygonF{r.topLeft(), r.topLeft() + d, r.topRight() + d, r.topRight()});
                    m_p.setBrush(c.darker(135));
                    m_p.drawPolygon(
                        QPolygonF{r.topRight(), r.topRight() + d, r.bottomRight() + d, r.bottomRight()});
                }
                paintBarFront(r, c);
            }
        }
    }

    // The front face: a rounded-light shading from left to right, painted as one row of pixels scaled
    // down the bar, which is far cheaper than a gradient or texture fill on a full-HD chart.
    void paintBarFront(const QRectF &r, const QColor &c)
    {
        const QRect px = r.toAlignedRect();
        if (px.width() <= 0 || px.height() <= 0)
            return;
        QImage row(px.width(), 1, QImage::Format_RGB32);
        auto *line = reinterpret_cast<QRgb *>(row.scanLine(0));
        const QColor light = c.lighter(120);
        const QColor dark = c.darker(112);
        for (int x = 0; x < px.width(); ++x) {
            // t runs from 0 at the left edge to 1 at the right; a single-pixel bar uses the middle
            // shade.
            const double t = px.width() > 1 ? static_cast<double>(x) / (px.width() - 1) : 0.5;
            // The colour goes from light to c over the first 45% of the width, then from c to
            // dark.
            const QColor shade = t < 0.45 ? mixed(light, c, t / 0.45) : mixed(c, dark, (t - 0.45) / 0.55);
            line[x] = shade.rgb();
        }
        m_p.save();
        m_p.setRenderHint(QPainter::Antialiasing, false);
        m_p.setRenderHint(QPainter::SmoothPixmapTransform, false);
        // The one-pixel row is stretched to the bar's height without smoothing.
        m_p.drawImage(px, row);
        if (m_p.pen().style() != Qt::NoPen) {
            m_p.setBrush(Qt::NoBrush);
            m_p.drawRect(px.adjusted(0, 0, -1, -1));
        }
        m_p.restore();
    }

    QPointF linePoint(int series, int point) const
    {
        // Points sit in the middle of their slot, like the bars.
        return {m_plot.left() + (point + 0.5) * slot(), y(value(series, point))};
    }
    // Each series gets an equal share of the depth.
    double ribbonDepth() const { return m_depth / std::max<qsizetype>(1, m_data.series.size()); }
    // Series s is pushed back by s shares plus 15% of one. With depth 30 and two series each share
    // is 15, giving offsets of 2.25 and 17.25.
    QPointF lineShift(int series) const { return back(series * ribbonDepth() + ribbonDepth() * 0.15); }

    void paintLines()
    {
        const int seriesCount = static_cast<int>(m_data.series.size());
        // The marker is a sixth of a slot, kept within 2 to 5 pixels.
        const double markerRadius = std::clamp(slot() / 6.0, 2.0, 5.0);
        // Back series first so the first series stays in front.
        for (int s = seriesCount - 1; s >= 0; --s) {
            const int n = static_cast<int>(m_data.series[s].values.size());
            if (n == 0)
                continue;
            const QColor c = lineColor(m_data, s);
            const QPointF shift = lineShift(s);
            QPolygonF line;
            for (int i = 0; i < n; ++i)
                line << linePoint(s, i) + shift;
            if (m_depth > 0) {
                // The ribbon behind each segment takes 70% of the series' share, so neighbouring
                // ribbons do not touch.
                const QPointF d = back(ribbonDepth() * 0.7);
                m_p.setPen(QPen(c.darker(130), 1));
                m_p.setBrush(mixed(c, Qt::white, 0.35));
                for (int i = 0; i + 1 < n; ++i)
                    m_p.drawPolygon(QPolygonF{line[i], line[i + 1], line[i + 1] + d, line[i] + d});
            }
            // Segment by segment: one long wide polyline is slow to stroke; the point markers cover the
            // joins.
            m_p.setPen(QPen(c, std::clamp(m_plot.height() / 150.0, 2.0, 4.0), Qt::SolidLine, Qt::FlatCap));
            m_p.setBrush(Qt::NoBrush);
            for (int i = 0; i + 1 < n; ++i)
                m_p.drawLine(line[i], line[i + 1]);
            // Markers are drawn last and cover the flat caps where the segments meet.
            m_p.setPen(QPen(c, 2));
            m_p.setBrush(Qt::white);
            for (const QPointF &pt : line)
                m_p.drawEllipse(pt, markerRadius, markerRadius);
        }
    }

    // Where the value mark of (series, point) sits: just beyond the end of the bar or above the point.
    QPointF markAnchor(int series, int point, bool *below) const
    {
        *below = drawableValue(value(series, point)) < 0;
        if (m_kind == ChartKind::Bars) {
            const QRectF r = barRect(series, point).translated(barShift());
            // A positive bar's mark is anchored at the middle of its top face, half the bar depth
            // back. A negative bar's is anchored at the front bottom edge.
            const QPointF top = *below ? QPointF(r.center().x(), r.bottom())
                                       : QPointF(r.center().x(), r.top()) + back(barDepth() / 2);
            return top;
        }
        return linePoint(series, point) + lineShift(series);
    }

    // The least free space between two neighbouring marks before they count as crowded.
    static constexpr double kMarkGap = 4;

    // The boxes of the value marks of one point (one per series that has it, null for the others), before
    // any is dropped. A bar's mark sits above its bar (below a negative one); when the marks of a group of
    // bars are wider than their bars, they are stacked over the group instead, the first series on top,
    // so that each keeps the width of one mark.
    QList<QRectF> markBoxes(int point, const QFontMetricsF &metrics) const
    {
        const int seriesCount = static_cast<int>(m_data.series.size());
        QList<QRectF> boxes(seriesCount);
        QList<bool> below(seriesCount, false);
        // The horizontal span of the anchors, used as the centre when stacking; it is only read
        // when at least two boxes exist.
        double groupLeft = 1e300, groupRight = -1e300;
        for (int s = 0; s < seriesCount; ++s) {
            if (!hasPoint(s, point))
                continue;
            // The box is the text plus 8 pixels wide and one row plus 2 tall, set 4 pixels away
            // from the anchor.
            const double w = metrics.horizontalAdvance(markText(value(s, point))) + 8;
            const double h = metrics.height() + 2;
            bool under = false;
            const QPointF anchor = markAnchor(s, point, &under);
            below[s] = under;
            boxes[s] = QRectF(anchor.x() - w / 2, under ? anchor.y() + 4 : anchor.y() - h - 4, w, h);
            groupLeft = std::min(groupLeft, anchor.x());
            groupRight = std::max(groupRight, anchor.x());
        }
        if (m_kind != ChartKind::Bars)
            return boxes;
        // Marks above and below the bars are stacked separately, and only when two neighbouring
        // boxes on that side come closer than kMarkGap.
        for (bool under : {false, true}) {
            QList<int> side;
            for (int s = 0; s < seriesCount; ++s)
                if (!boxes[s].isNull() && below[s] == under)
                    side << s;
            bool crowded = false;
            for (qsizetype i = 1; i < side.size(); ++i)
                crowded = crowded || boxes[side[i]].left() < boxes[side[i - 1]].right() + kMarkGap;
            if (!crowded)
                continue;
            const double centre = (groupLeft + groupRight) / 2;
            if (!under) {
                // From the highest bar top upwards, the last series lowest.
                double bottom = 1e300;
                for (int s : side)
                    bottom = std::min(bottom, boxes[s].bottom());
                for (qsizetype i = side.size() - 1; i >= 0; --i) {
                    QRectF &box = boxes[side[i]];
                    box.moveBottom(bottom);
                    box.moveLeft(centre - box.width() / 2);
                    bottom = box.top() - 1;
                }
            } else {
                // Below the bars the stack runs downward from the lowest box top, the first series
                // first.
                double top = -1e300;
                for (int s : side)
                    top = std::max(top, boxes[s].top());
                for (int s : side) {
                    QRectF &box = boxes[s];
                    box.moveTop(top);
                    box.moveLeft(centre - box.width() / 2);
                    top = box.bottom() + 1;
                }
            }
        }
        return boxes;
    }

    // Every how many points the value marks are shown: every point while the marks of neighbouring points
    // fit side by side, otherwise evenly spread ones, so that crowded charts keep their bars visible
    // instead of being covered by a carpet of marks that hide each other.
    int markStride(const QFontMetricsF &metrics) const
    {
        double widest = 0;
        for (int point = 0; point < m_pointCount; ++point) {
            double left = 1e300, right = -1e300;
            // A point with no marks gives a negative span, which cannot raise the maximum.
            for (const QRectF &box : markBoxes(point, metrics)) {
                if (box.isNull())
                    continue;
                left = std::min(left, box.left());
                right = std::max(right, box.right());
            }
            widest = std::max(widest, right - left);
        }
        // The number of slots that the widest group of marks needs, with a gap on each side. A
        // group 90 wide over 40-pixel slots gives ceil(98 / 40) = 3, so every third point is
        // marked.
        const double stride = std::ceil((widest + 2 * kMarkGap) / std::max(slot(), 1e-6));
        // The upper bound of point count plus 1 also keeps an empty chart at a stride of 1.
        return static_cast<int>(std::clamp(stride, 1.0, m_pointCount + 1.0));
    }

    void paintMarks()
    {
        m_p.setFont(m_textFont);
        const QFontMetricsF metrics(m_textFont);
        QList<QRectF> placed;
        const int stride = markStride(metrics);
        for (int point = 0; point < m_pointCount; point += stride) {
            const QList<QRectF> boxes = markBoxes(point, metrics);
            for (int s = 0; s < boxes.size(); ++s) {
                QRectF box = boxes[s];
                if (box.isNull())
                    continue;
                // Keep the mark inside the chart.
                box.moveLeft(std::clamp(box.left(), m_area.left() + 1.0, m_area.right() - box.width()));
                box.moveTop(std::clamp(box.top(), m_area.top() + 1.0, m_area.bottom() - box.height()));
                // A mark that would cover another one (two lines close together) is left out.
                const bool overlaps = std::any_of(placed.begin(), placed.end(), [&box](const QRectF &r) {
                    return r.adjusted(-1, -1, 1, 1).intersects(box);
                });
                if (overlaps)
                    continue;
                placed.append(box);
                m_p.setPen(QPen(QColor(120, 120, 120), 1));
                m_p.setBrush(QColor(255, 255, 225, 235));
                m_p.drawRoundedRect(box, 3, 3);
                m_p.setPen(QColor(20, 20, 20));
                m_p.drawText(box, Qt::AlignCenter, markText(value(s, point)));
            }
        }
    }

    void paintCategoryLabels()
    {
        m_p.setFont(m_textFont);
        m_p.setPen(m_look.titleColor);
        const QFontMetricsF metrics(m_textFont);
        // Crowded labels are thinned out below rather than cut down to a useless stub.
        const double maxWidth = std::max(slot() * 3.0, metrics.height() * 6.0);
        double lastRight = -1e9;
        for (int i = 0; i < m_pointCount && i < m_data.labels.size(); ++i) {
            const QString text = metrics.elidedText(m_data.labels[i], Qt::ElideRight, maxWidth);
            if (text.isEmpty())
                continue;
            const double w = metrics.horizontalAdvance(text);
            const double cx = m_plot.left() + (i + 0.5) * slot();
            double left = std::clamp(cx - w / 2, static_cast<double>(m_area.left()), m_area.right() + 1 - w);
            // A label that would start within 6 pixels of the previous one is skipped, so the
            // labels thin out instead of overlapping.
            if (left < lastRight + 6)
                continue;
            lastRight = left + w;
            drawHaloText(m_p, QRectF(left, m_plot.bottom() + 4, w + 1, metrics.height()), Qt::AlignCenter,
                         text);
        }
    }

    void paintLegend()
    {
        if (m_legendRect.isEmpty())
            return;
        const QFontMetricsF metrics(m_textFont);
        const double box = metrics.height() * 0.7;
        double total = 0;
        for (const auto &s : m_data.series)
            total += box * 3 + 6 + metrics.horizontalAdvance(s.name) + 24;
        double x = m_legendRect.right() - total;
        // The entries are right-aligned in the legend row, but they never start left of it; a
        // legend that is too wide runs off the right side.
        x = std::max(x, m_legendRect.left());
        const double cy = m_legendRect.center().y();
        m_p.setFont(m_textFont);
        for (int s = 0; s < m_data.series.size(); ++s) {
            if (m_kind == ChartKind::Bars) {
                // For bars the swatch shows the first three point colours that the series uses.
                for (int k = 0; k < 3; ++k) {
                    m_p.setPen(Qt::NoPen);
                    m_p.setBrush(barColor(s, k));
                    m_p.drawRect(QRectF(x + k * box, cy - box / 2, box, box));
                }
            } else {
                m_p.setPen(QPen(lineColor(m_data, s), 3));
                m_p.drawLine(QPointF(x, cy), QPointF(x + box * 3, cy));
            }
            x += box * 3 + 6;
            m_p.setPen(m_look.titleColor);
            const double w = metrics.horizontalAdvance(m_data.series[s].name);
            drawHaloText(m_p, QRectF(x, m_legendRect.top(), w + 1, m_legendRect.height()), Qt::AlignVCenter,
                         m_data.series[s].name);
            x += w + 24;
        }
    }

    QPainter &m_p;
    QRectF m_area;
    ChartKind m_kind;
    const ChartData &m_data;
    const ChartLook &m_look;
    int m_pointCount = 0;
    ValueScale m_scale;
    QFont m_textFont;
    QFont m_titleFont;
    QRectF m_titleRect;
    QRectF m_legendRect;
    QRectF m_plot;
    double m_depth = 0;
};

} // namespace

std::optional<ChartGradientDirection> chartGradientDirectionFromIndex(std::int64_t index)
{
    // Accepts indices from 0 up to that of DiagonalDown and casts them directly to the enum.
    if (index < 0 || index > static_cast<int>(ChartGradientDirection::DiagonalDown))
        return std::nullopt;
    return static_cast<ChartGradientDirection>(index);
}

QColor chartPointColor(int index)
{
    // The absolute value is taken in 64 bits so that INT_MIN does not overflow; index -13 picks
    // the same colour as 13, which is colour 1.
    const auto i = static_cast<std::size_t>(std::abs(static_cast<long long>(index))) % kPointPalette.size();
    return QColor::fromRgb(kPointPalette[i]);
}

void paintChart(QPainter &painter, const QRect &area, ChartKind kind, const ChartData &data,
                const ChartLook &look)
{
    if (area.isEmpty())
        return;
    ChartPainter(painter, area, kind, data, look).paint();
}

QImage renderChart(QSize size, ChartKind kind, const ChartData &data, const ChartLook &look)
{
    if (size.isEmpty())
        return {};
    // Premultiplied ARGB filled transparent, so parts outside the painted area stay see-through; a
    // size too large to allocate gives a null image.
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return {};
    image.fill(Qt::transparent);
    QPainter painter(&image);
    paintChart(painter, image.rect(), kind, data, look);
    painter.end();
    return image;
}

} // namespace qlkb::paint
