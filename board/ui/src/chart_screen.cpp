/*
 * Draws a bar or line chart of two series taken from a result table, and caches the drawn picture.
 * chartData turns the rows into labels and two unnamed series. setChart and setLook drop the
 * cache, and the next paint calls frame(), which redraws the chart at the widget's device-pixel
 * size.
 */
#include "board_ui/chart_screen.h"

#include <QPainter>

namespace qlkb::board::screens {

paint::ChartData chartData(const ChartSpec &chart, const ResultTable &rows)
{
    paint::ChartData data;
    data.title = chart.title;
    // Unnamed series: the board shows no legend.
    paint::ChartSeries ordered{QString(), {}, QColor(0xD0, 0x30, 0x30)};
    paint::ChartSeries done{QString(), {}, QColor(0x20, 0x60, 0xD0)};
    for (qsizetype r = 0; r < rows.rows.size(); ++r) {
        data.labels.append(rows.value(r, chart.labelColumn).toString());
        bool ok = false;
        // A cell that does not convert to a number, such as an empty one, counts as 0.0, so both
        // series always stay as long as the labels.
        const double a = rows.value(r, chart.orderedColumn).toDouble(&ok);
        ordered.values.append(ok ? a : 0.0);
        const double b = rows.value(r, chart.doneColumn).toDouble(&ok);
        done.values.append(ok ? b : 0.0);
    }
    data.series = {ordered, done};
    return data;
}

ChartScreen::ChartScreen(QWidget *parent) : QWidget(parent) {}

void ChartScreen::setLook(const paint::ChartLook &look)
{
    m_look = look;
    m_frame = QImage();
    update();
}

void ChartScreen::setChart(const ChartSpec &chart, const ResultTable &rows)
{
    m_data = chartData(chart, rows);
    // Every kind other than Lines is drawn as bars.
    m_kind = chart.kind == SeriesKind::Lines ? paint::ChartKind::Lines : paint::ChartKind::Bars;
    m_frame = QImage();
    update();
}

const QImage &ChartScreen::frame()
{
    const qreal ratio = devicePixelRatioF();
    // Example: 400 x 300 at a ratio of 1.5 gives a 600 x 450 image. It is tagged with 1.5, so it
    // is drawn back at 400 x 300 logical pixels.
    const QSize pixels = (QSizeF(size()) * ratio).toSize();
    if (pixels.isEmpty())
        return m_frame = QImage();
    if (m_frame.isNull() || m_frame.size() != pixels || m_frame.devicePixelRatio() != ratio) {
        m_frame = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        m_frame.setDevicePixelRatio(ratio);
        m_frame.fill(Qt::transparent);
        QPainter painter(&m_frame);
        // Because the image carries the ratio, the painter works in logical coordinates, which is
        // why the logical rect() is passed.
        paint::paintChart(painter, rect(), m_kind, m_data, m_look);
    }
    return m_frame;
}

void ChartScreen::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.drawImage(QPoint(0, 0), frame());
}

} // namespace qlkb::board::screens
