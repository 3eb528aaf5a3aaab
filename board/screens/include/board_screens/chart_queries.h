#pragma once

#include <QString>

#include <optional>

namespace qlkb::board::screens {

enum class SeriesKind { Bars, Lines };

// What a chart screen shows: one saved query, a label column and two value columns.
struct ChartSpec
{
    QString query;         // saved query read with "select * from " + query
    QString title;         // chart title
    QString labelColumn;   // point labels
    QString orderedColumn; // first series: ordered quantity
    QString doneColumn;    // second series: completed quantity
    SeriesKind kind = SeriesKind::Bars;
};

// The chart of screen 3..6; nothing for other screens.
std::optional<ChartSpec> chartForScreen(int screen);

// "select * from " + the chart's query.
QString chartStatement(const ChartSpec &chart);

// The totals screen: "select * from 总体统计" with its three columns.
QString totalsStatement();
inline constexpr char16_t kTotalOrderedColumn[] = u"总订单数量";
inline constexpr char16_t kTotalDoneColumn[] = u"总完成数量";
inline constexpr char16_t kCompletionRateColumn[] = u"完成率";

} // namespace qlkb::board::screens
