/*
 * Maps chart screens 3..6 to what each chart selects and how it is drawn, and builds the select
 * statements of the chart screens and the totals screen.
 */
#include "board_screens/chart_queries.h"

namespace qlkb::board::screens {

std::optional<ChartSpec> chartForScreen(int screen)
{
    const QString ordered = QStringLiteral("总订单数量");
    const QString done = QStringLiteral("总完成数量");
    // Screens 3..5 are bar charts that share the ordered and done figures as their two series;
    // screen 6 is a line chart over months, with its own two series columns and the same name for
    // its view and its title.
    switch (screen) {
    case 3:
        return ChartSpec{QStringLiteral("统计_产线"),
                         QStringLiteral("产线订单&完成"),
                         QStringLiteral("产线"),
                         ordered,
                         done,
                         SeriesKind::Bars};
    case 4:
        return ChartSpec{QStringLiteral("统计_型号"),
                         QStringLiteral("型号订单&完成"),
                         QStringLiteral("型号"),
                         ordered,
                         done,
                         SeriesKind::Bars};
    case 5:
        return ChartSpec{QStringLiteral("统计_客户"),
                         QStringLiteral("客户订单&完成"),
                         QStringLiteral("客户"),
                         ordered,
                         done,
                         SeriesKind::Bars};
    case 6:
        return ChartSpec{QStringLiteral("按月下单交付"), QStringLiteral("按月下单交付"),
                         QStringLiteral("月份"),         QStringLiteral("下单数量"),
                         QStringLiteral("完成数量"),     SeriesKind::Lines};
    // Screens 1 and 2, and any value outside 1..6, have no chart, so the caller must handle
    // nullopt.
    default:
        return std::nullopt;
    }
}

QString chartStatement(const ChartSpec &chart)
{
    // Reads every column of the view named in chart.query; the name is joined into the statement
    // as it stands, without quoting.
    return QStringLiteral("select * from ") + chart.query;
}

QString totalsStatement()
{
    return QStringLiteral("select * from 总体统计");
}

} // namespace qlkb::board::screens
