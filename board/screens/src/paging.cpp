/*
 * Builds the order screen's paged queries: a sort column picked by index from a fixed list, a page
 * size held between 1 and kMaxRowsPerPage, a page count from the order total, and "select top"
 * statements that skip earlier pages with a "not in" sub-query.
 */
#include "board_screens/paging.h"

#include <algorithm>

namespace qlkb::board::screens {

const QStringList &sortFields()
{
    static const QStringList fields{
        QStringLiteral("下单日期"), QStringLiteral("交货日期"), QStringLiteral("剩余天数"),
        QStringLiteral("差额"),     QStringLiteral("完成数量"), QStringLiteral("完成率"),
        QStringLiteral("订单编号"), QStringLiteral("订单数量"), QStringLiteral("文本字段1"),
        QStringLiteral("整数字段"), QStringLiteral("小数字段"), QStringLiteral("日期字段"),
    };
    return fields;
}

QString sortClause(int sortField, bool ascending)
{
    const QStringList &fields = sortFields();
    // An index outside the list falls back to the first field, so a stored -1 or 12 sorts by 下单日期.
    QString clause = sortField >= 0 && sortField < fields.size() ? fields[sortField] : fields[0];
    if (!ascending)
        clause += QStringLiteral(" desc");
    return clause;
}

int clampRowsPerPage(int rowsPerPage)
{
    return std::clamp(rowsPerPage, 1, kMaxRowsPerPage);
}

int countPages(std::int64_t orderCount, int rowsPerPage)
{
    if (orderCount <= 0)
        return 0;
    const std::int64_t rows = clampRowsPerPage(rowsPerPage);
    // Ceiling division: 25 orders at 10 rows give 2 + 1 = 3 pages.
    const std::int64_t pages = orderCount / rows + (orderCount % rows != 0 ? 1 : 0);
    return static_cast<int>(std::min<std::int64_t>(pages, INT32_MAX));
}

QString countStatement()
{
    return QStringLiteral("select count(*) as cnt from abc");
}

QString pageStatement(int page, int rowsPerPage, const QString &sortClause)
{
    const std::int64_t rows = clampRowsPerPage(rowsPerPage);
    // id breaks ties, so the inner and outer orderings agree on rows with equal sort values and
    // the skipped rows cannot reappear on a later page.
    const QString order = sortClause + QStringLiteral(",id");
    if (page <= 1)
        return QStringLiteral("select top %1 * from abc order by %2").arg(rows).arg(order);
    // Page 3 at 20 rows skips the first 40 ids; the 64-bit product keeps a large page number from
    // overflowing int.
    const std::int64_t before = (static_cast<std::int64_t>(page) - 1) * rows;
    return QStringLiteral(
               "select top %1 * from abc where (id not in (select top %2 id from abc order by %3)) "
               "order by %3")
        .arg(rows)
        .arg(before)
        .arg(order);
}

QString pageInfoText(int page, int pageCount)
{
    return QString::number(page) + u'/' + QString::number(pageCount);
}

} // namespace qlkb::board::screens
