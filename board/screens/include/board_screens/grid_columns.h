#pragma once

#include "board_screens/grid_layout.h"
#include "board_screens/result_table.h"

#include <QList>
#include <QString>

namespace qlkb::board::screens {

// How a grid column shows its value.
enum class ColumnKind {
    Text,     // text, numbers, dates; centred
    Progress, // progress bar 0..100 (process columns in bar mode use Process)
    YesNo,    // image for true
    Picture,  // JPEG bytes stretched over the cell
    Process,  // process step 1..9: bar or image, by the process column look
};

struct GridColumn
{
    QString name;    // object name, e.g. col_orderid, col_gx3
    QString field;   // bound field of abc
    QString caption; // header text
    int width = 64;  // pixels
    bool visible = true;
    ColumnKind kind = ColumnKind::Text;

    bool operator==(const GridColumn &) const = default;
};

// The order grid's columns as the board starts: the designed columns without 差额, 良率, 不合格数量, 不良率,
// 合格数量 and 完成率, then the nine process columns 工序1_..工序9_ (50 pixels each).
QList<GridColumn> boardGridColumns();

// Applies a stored layout: its columns first, in its order, with its widths (where given) and visibility;
// stored fields the grid lacks are added as text columns; columns the layout does not name follow,
// unchanged, in their previous order.
QList<GridColumn> applyGridLayout(const QList<GridColumn> &columns, const GridLayout &layout);

// The layout to store for `columns`.
GridLayout gridLayoutOf(const QList<GridColumn> &columns);

// Captions from the rows of "select field_name,DispName,width,IFDisp,show_order from fieldset order by
// show_order desc": a row captions the column whose field equals field_name or field_name + "_"; when
// several rows match, the last one read wins.
void applyFieldCaptions(QList<GridColumn> &columns, const ResultTable &fieldset);
QString fieldCaptionsStatement();

// A process column was resized: every process column takes its width. Other columns keep theirs.
void syncProcessColumnWidths(QList<GridColumn> &columns, int resizedIndex);

} // namespace qlkb::board::screens
