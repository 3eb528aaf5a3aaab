#pragma once

#include "board_screens/grid_columns.h"
#include "board_screens/result_table.h"
#include "board_screens/row_colouring.h"

#include <QAbstractTableModel>
#include <QColor>
#include <QImage>

#include <vector>

namespace qlkb::board::screens {

// One order page for the grid: the grid's columns over the rows of a page statement. Columns whose field
// the page lacks show nothing. Roles: DisplayRole the cell text, RawValueRole the value, ForegroundRole the
// row's band colour (none when the row is in no band), BackgroundRole the even/odd row colour,
// PictureRole the decoded JPEG of picture columns (decoded once per page). GUI thread.
class OrderGridModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    enum Role { RawValueRole = Qt::UserRole + 1, PictureRole };

    explicit OrderGridModel(QObject *parent = nullptr);

    void setColumns(const QList<GridColumn> &columns);
    const QList<GridColumn> &columns() const { return m_columns; }
    void setPage(const ResultTable &page);
    void setColouring(const RowColouring &colouring);
    const RowColouring &colouring() const { return m_colouring; }
    // While off (adjust mode), rows keep the style colours.
    void setColouringEnabled(bool enabled);
    void setRowColours(const QColor &even, const QColor &odd);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    QVariant value(int row, int column) const;
    void bindColumns();
    void computeBands();

    QList<GridColumn> m_columns;
    ResultTable m_page;
    std::vector<int> m_fieldOfColumn;                    // page column of each grid column, -1 when missing
    std::vector<int> m_bandOfRow;                        // 0 = no band
    mutable std::vector<std::vector<QImage>> m_pictures; // [row][column] decoded on first use
    mutable std::vector<std::vector<bool>> m_decoded;
    RowColouring m_colouring;
    bool m_colouringEnabled = true;
    QColor m_even = Qt::white;
    QColor m_odd = Qt::white;
};

} // namespace qlkb::board::screens
