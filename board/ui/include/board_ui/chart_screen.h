#pragma once

#include "board_screens/chart_queries.h"
#include "board_screens/result_table.h"

#include "board_paint/chart.h"

#include <QImage>
#include <QWidget>

namespace qlkb::board::screens {

// The two series of a chart screen from the rows of its query: labels from the label column, the first
// series from the ordered column, the second from the completed column, one point per row in row order.
paint::ChartData chartData(const ChartSpec &chart, const ResultTable &rows);

// Screens 3 to 6: a bar or line chart over the grid rectangle. The chart is drawn once into a frame that
// is kept until its data, look or size change: a repaint (the marquee or the clock moving over it) only
// copies the frame. GUI thread.
class ChartScreen : public QWidget
{
    Q_OBJECT
public:
    explicit ChartScreen(QWidget *parent = nullptr);

    void setLook(const paint::ChartLook &look);
    const paint::ChartLook &look() const { return m_look; }
    void setChart(const ChartSpec &chart, const ResultTable &rows);
    const paint::ChartData &data() const { return m_data; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    const QImage &frame();

    QImage m_frame; // null when it must be drawn anew
    paint::ChartLook m_look;
    paint::ChartData m_data;
    paint::ChartKind m_kind = paint::ChartKind::Bars;
};

} // namespace qlkb::board::screens
