/*
 * Builds the board grid's built-in columns and reconciles them with a stored column layout and
 * with the captions read from the fieldset table. boardGridColumns gives the default list: a
 * picture column, the text columns, a yes/no column, then one column per process field.
 * applyGridLayout reorders and resizes that list by a stored layout, gridLayoutOf turns a list
 * back into a layout, applyFieldCaptions takes captions from the server's rows, and
 * syncProcessColumnWidths keeps every process column at one width.
 */
#include "board_screens/grid_columns.h"

#include "board_screens/process_columns.h"

#include <QSet>

namespace qlkb::board::screens {

QList<GridColumn> boardGridColumns()
{
    // Text columns use their field as the caption until applyFieldCaptions replaces it; columns
    // passed false start hidden.
    const auto text = [](const char16_t *name, const char16_t *field, int width, bool visible = true) {
        return GridColumn{
            QString::fromUtf16(name), QString::fromUtf16(field), QString::fromUtf16(field), width, visible,
            ColumnKind::Text};
    };
    QList<GridColumn> columns{
        {QStringLiteral("col_image"), QStringLiteral("图片字段"), QStringLiteral("图片字段"), 64, true,
         ColumnKind::Picture},
        text(u"col_orderid", u"订单编号", 70),
        text(u"col_custom", u"客户", 100),
        text(u"col_FoundDay", u"下单日期", 120),
        text(u"col_count", u"订单数量", 80),
        text(u"col_DeliveryDay", u"交货日期", 120),
        text(u"col_filter", u"产线", 100),
        text(u"col_jjcd", u"紧急程度", 80),
        text(u"col_memo", u"备注", 100),
        text(u"col_RelayDays", u"剩余天数", 80),
        text(u"col_type", u"型号", 80),
        text(u"col_Text1", u"文本字段1", 120, false),
        text(u"col_Text2", u"文本字段2", 120, false),
        text(u"col_Text3", u"文本字段3", 100, false),
        text(u"col_Text4", u"文本字段4", 100, false),
        text(u"col_int", u"整数字段", 110, false),
        text(u"col_dec", u"小数字段", 64, false),
        text(u"col_date", u"日期字段", 110, false),
        {QStringLiteral("col_boolean"), QStringLiteral("是否字段"), QStringLiteral("是/否"), 100, true,
         ColumnKind::YesNo},
    };
    // Process columns 1..9 follow the fixed columns, each 50 wide and shown, with field and
    // caption both set to the process field name.
    for (int n = 1; n <= kProcessColumnCount; ++n) {
        const QString field = processFieldName(n);
        columns.append({processColumnName(n), field, field, 50, true, ColumnKind::Process});
    }
    return columns;
}

QList<GridColumn> applyGridLayout(const QList<GridColumn> &columns, const GridLayout &layout)
{
    QList<GridColumn> result;
    QSet<QString> placed;
    // The stored order wins: a field listed twice keeps only its first entry, and a stored field
    // with no built-in column gets a new column named col_ plus the field.
    for (const GridColumnLayout &stored : layout.columns) {
        if (placed.contains(stored.field))
            continue;
        placed.insert(stored.field);
        GridColumn column;
        auto it = std::find_if(columns.cbegin(), columns.cend(),
                               [&](const GridColumn &c) { return c.field == stored.field; });
        if (it != columns.cend()) {
            column = *it;
        } else {
            column.name = QStringLiteral("col_") + stored.field;
            column.field = stored.field;
            column.caption = stored.field;
        }
        // A negative stored width keeps the column's own width, while visibility always comes from
        // the stored entry.
        if (stored.width >= 0)
            column.width = stored.width;
        column.visible = stored.visible;
        result.append(column);
    }
    // Built-in columns missing from the layout are appended in their default order, so an empty
    // layout returns the defaults unchanged.
    for (const GridColumn &column : columns) {
        if (!placed.contains(column.field))
            result.append(column);
    }
    return result;
}

GridLayout gridLayoutOf(const QList<GridColumn> &columns)
{
    GridLayout layout;
    for (const GridColumn &c : columns)
        layout.columns.append({c.field, c.width, c.visible});
    return layout;
}

QString fieldCaptionsStatement()
{
    return QStringLiteral(
        "select field_name,DispName,width,IFDisp,show_order from fieldset order by show_order desc");
}

void applyFieldCaptions(QList<GridColumn> &columns, const ResultTable &fieldset)
{
    // Column names as the server spells them may differ in letter case from the statement.
    const auto find = [&](const QString &name) {
        for (int i = 0; i < fieldset.columns.size(); ++i) {
            if (fieldset.columns[i].compare(name, Qt::CaseInsensitive) == 0)
                return i;
        }
        return -1;
    };
    // Without both a field_name and a DispName column, no caption changes.
    const int nameColumn = find(QStringLiteral("field_name"));
    const int captionColumn = find(QStringLiteral("DispName"));
    if (nameColumn < 0 || captionColumn < 0)
        return;
    for (const QList<QVariant> &row : fieldset.rows) {
        // Rows too short to hold both columns are skipped, and so are rows with an empty field
        // name.
        if (row.size() <= std::max(nameColumn, captionColumn))
            continue;
        const QString field = row[nameColumn].toString();
        if (field.isEmpty())
            continue;
        // A fieldset name also matches the column whose field is that name plus an underscore, as
        // the process fields end in one; a later row, with a lower show_order, overrides an
        // earlier one for the same column.
        const QString underscored = field + u'_';
        for (GridColumn &column : columns) {
            if (column.field == field || column.field == underscored)
                column.caption = row[captionColumn].toString();
        }
    }
}

void syncProcessColumnWidths(QList<GridColumn> &columns, int resizedIndex)
{
    if (resizedIndex < 0 || resizedIndex >= columns.size())
        return;
    const GridColumn &resized = columns[resizedIndex];
    // Only a resized process column (name starting with col_gx) spreads its width to every other
    // process column; resizing any other column changes nothing here.
    if (!resized.name.startsWith(QStringLiteral("col_gx")))
        return;
    const int width = resized.width;
    for (GridColumn &column : columns) {
        if (column.name.startsWith(QStringLiteral("col_gx")))
            column.width = width;
    }
}

} // namespace qlkb::board::screens
