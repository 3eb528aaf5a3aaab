#pragma once

#include "board_screens/grid_columns.h"
#include "board_screens/process_columns.h"
#include "board_ui/order_grid_model.h"

#include <QFont>
#include <QImage>
#include <QPointer>
#include <QTableView>

class QMenu;

namespace qlkb::board::screens {

class CellDelegate;
class GridHeader;

// Look of the order grid from the settings (grid_rowHeight, grid_headerHeight, the "Grid" and
// "GridHeader" fonts, GridHeaderColor, EvenColor, OddColor, boolean_index, process columns,
// ChartGridBack.bmp when GridTransparent).
struct GridLook
{
    int rowHeight = 40;
    int headerHeight = 40;
    QFont contentFont{QStringLiteral("宋体"), 9};
    QColor contentColour{Qt::black};
    QFont headerFont{QStringLiteral("宋体"), 9};
    QColor headerTextColour{Qt::black};
    QColor headerBackground{0x00, 0xFF, 0xFF}; // 0xFFFF00 stored
    QColor evenColour{Qt::white};
    QColor oddColour{Qt::white};
    int yesImage = 0;
    ProcessColumnLook process;
    QImage background; // drawn behind the rows instead of the row colours when set
};

// The order grid of screen 1: a table without scroll bars, selection or focus; it takes no input except
// while adjusting (columns can then be resized and moved, process columns resize together, a right-click
// on the header offers the column chooser, and a scroll bar reaches columns past the right edge). Columns
// wider in sum than the grid are narrowed on view, never cut off. GUI thread.
class OrderGridView : public QTableView
{
    Q_OBJECT
public:
    explicit OrderGridView(QWidget *parent = nullptr);
    ~OrderGridView() override;

    OrderGridModel &gridModel() { return m_model; }
    void setLook(const GridLook &look);
    const GridLook &look() const { return m_look; }
    // Columns in display order with their widths and visibility.
    void setGridColumns(const QList<GridColumn> &columns);
    QList<GridColumn> gridColumns() const;
    // Adjust mode: input on, colouring off, column chooser on.
    void setAdjusting(bool adjusting);
    bool adjusting() const { return m_adjusting; }
    // The column chooser: one checked item per column (display order) that shows or hides it; the last
    // shown column cannot be hidden. Opens at `globalPos` and deletes itself when closed. Only while
    // adjusting; nullptr otherwise.
    QMenu *openColumnChooser(QPoint globalPos);
    // Shows or hides the column at display position `visual` (adjust mode).
    void setColumnShown(int visual, bool shown);

signals:
    // The user resized or moved a column (adjust mode); the layout is worth storing.
    void columnsEdited();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void applyDelegates();
    void applySectionWidths();
    void onSectionResized(int logical, int oldSize, int newSize);

    OrderGridModel m_model;
    GridHeader *m_header; // owned by the view
    GridLook m_look;
    std::vector<std::unique_ptr<CellDelegate>> m_delegates;
    QList<int> m_widths; // own width of each column (logical order); the view may narrow them
    bool m_adjusting = false;
    bool m_syncingWidths = false;
    QPointer<QMenu> m_chooser; // the open column chooser
};

} // namespace qlkb::board::screens
