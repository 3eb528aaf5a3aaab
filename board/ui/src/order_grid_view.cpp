/*
 * Hosts the order grid as a QTableView over its own OrderGridModel, with two modes switched by
 * setAdjusting: a fixed, non-interactive display mode, and an adjusting mode in which columns can
 * be moved, resized and hidden from a header context menu. The widths the user sets are kept in
 * m_widths by logical index and are the stored widths. applySectionWidths derives the shown sizes
 * from them, shrinking them proportionally in display mode so they fit the viewport.
 * m_syncingWidths marks resizes made by the code itself, so onSectionResized records only other
 * resizes. Moves, user resizes and visibility changes emit columnsEdited, and gridColumns reads
 * the columns back in display order.
 */
#include "board_ui/order_grid_view.h"

#include "board_ui/grid_delegates.h"
#include "board_ui/grid_header.h"
#include "board_ui/step_images.h"

#include "board_paint/color.h"

#include <QHeaderView>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>

namespace qlkb::board::screens {

OrderGridView::OrderGridView(QWidget *parent) : QTableView(parent), m_header(new GridHeader(this))
{
    setHorizontalHeader(m_header);
    setModel(&m_model);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSelectionMode(QAbstractItemView::NoSelection);
    setFocusPolicy(Qt::NoFocus);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSortingEnabled(false);
    setWordWrap(false);
    setFrameShape(QFrame::NoFrame);
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setSectionsClickable(false);
    horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    // Narrow columns stay as narrow as their widths say, whatever the header font's height.
    horizontalHeader()->setMinimumSectionSize(1);
    connect(horizontalHeader(), &QHeaderView::sectionResized, this, &OrderGridView::onSectionResized);
    // A drag reorders only the header, not the model; gridColumns reads the new order back by
    // visual position.
    connect(horizontalHeader(), &QHeaderView::sectionMoved, this, [this] { emit columnsEdited(); });
    horizontalHeader()->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(horizontalHeader(), &QWidget::customContextMenuRequested, this,
            [this](QPoint at) { openColumnChooser(horizontalHeader()->mapToGlobal(at)); });
    // The grid starts in display mode with a default look, so it can be used before any settings
    // arrive.
    setAdjusting(false);
    setLook(GridLook{});
}

OrderGridView::~OrderGridView()
{
    // The model is a member and is destroyed before the QTableView base, so the view is detached
    // from it first.
    setModel(nullptr);
}

void OrderGridView::setLook(const GridLook &look)
{
    m_look = look;
    // Row and header heights are clamped to 8..1000 pixels; for example, a stored 0 becomes 8.
    const int rowHeight = std::clamp(look.rowHeight, 8, 1000);
    verticalHeader()->setMinimumSectionSize(1);
    verticalHeader()->setDefaultSectionSize(rowHeight);
    horizontalHeader()->setFixedHeight(std::clamp(look.headerHeight, 8, 1000));
    setFont(look.contentFont);
    horizontalHeader()->setFont(look.headerFont);
    m_header->setColours(look.headerBackground, look.headerTextColour);
    QPalette pal = palette();
    // A transparent base and window let the background picture drawn in paintEvent show through
    // the cells.
    pal.setColor(QPalette::Base, Qt::transparent);
    pal.setColor(QPalette::Window, Qt::transparent);
    setPalette(pal);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    setStyleSheet(QStringLiteral("QTableView { background: transparent; gridline-color: #a0a0a0; }"));
    m_model.setRowColours(look.evenColour, look.oddColour);
    applyDelegates();
    viewport()->update();
}

void OrderGridView::setGridColumns(const QList<GridColumn> &columns)
{
    // The model's columns are always in display order; the header's moves are folded back in.
    QHeaderView *header = horizontalHeader();
    // The reset and the moves below fire sectionResized; this flag keeps onSectionResized from
    // treating them as user edits.
    m_syncingWidths = true;
    m_model.setColumns(columns);
    m_widths.clear();
    for (int logical = 0; logical < columns.size(); ++logical) {
        // Moving each logical column to its own visual slot undoes earlier header drags; for
        // example, visual order 2,0,1 becomes 0,1,2, matching the order of the list.
        header->moveSection(header->visualIndex(logical), logical);
        header->setSectionHidden(logical, !columns[logical].visible);
        // Negative widths are stored as 0.
        m_widths.append(std::max(columns[logical].width, 0));
    }
    m_syncingWidths = false;
    applySectionWidths();
    applyDelegates();
}

QList<GridColumn> OrderGridView::gridColumns() const
{
    const QList<GridColumn> &model = m_model.columns();
    QList<GridColumn> columns;
    const QHeaderView *header = horizontalHeader();
    for (int visual = 0; visual < header->count(); ++visual) {
        const int logical = header->logicalIndex(visual);
        if (logical < 0 || logical >= model.size())
            continue;
        GridColumn column = model[logical];
        // A column without a stored width keeps the model's width.
        column.width = m_widths.value(logical, column.width);
        columns.append(column);
    }
    return columns;
}

void OrderGridView::setAdjusting(bool adjusting)
{
    m_adjusting = adjusting;
    // Outside adjusting mode the whole view is disabled, so it takes no clicks, drags or context
    // menus.
    setEnabled(adjusting);
    horizontalHeader()->setSectionsMovable(adjusting);
    horizontalHeader()->setSectionResizeMode(adjusting ? QHeaderView::Interactive : QHeaderView::Fixed);
    // Row colouring is turned off while adjusting.
    m_model.setColouringEnabled(!adjusting);
    // Columns shown at their own widths may reach past the grid's right edge: a scroll bar brings them
    // within reach while adjusting.
    setHorizontalScrollBarPolicy(adjusting ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    if (!adjusting)
        horizontalScrollBar()->setValue(0);
    applySectionWidths();
    if (!adjusting && m_chooser)
        m_chooser->close();
}

QMenu *OrderGridView::openColumnChooser(QPoint globalPos)
{
    if (!m_adjusting)
        return nullptr;
    // Only one chooser is open at a time.
    if (m_chooser)
        m_chooser->close();
    auto *menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const QList<GridColumn> columns = gridColumns();
    const auto shown =
        std::count_if(columns.cbegin(), columns.cend(), [](const GridColumn &c) { return c.visible; });
    for (int visual = 0; visual < columns.size(); ++visual) {
        const GridColumn &column = columns[visual];
        QAction *item = menu->addAction(column.caption.isEmpty() ? column.field : column.caption);
        item->setCheckable(true);
        item->setChecked(column.visible);
        // The last shown column cannot be unticked, so at least one column stays shown.
        item->setEnabled(!column.visible || shown > 1);
        // The visual index is captured here; setColumnShown reads the columns afresh, so the index
        // refers to the display order at toggle time.
        connect(item, &QAction::toggled, this, [this, visual](bool on) { setColumnShown(visual, on); });
    }
    m_chooser = menu;
    menu->popup(globalPos);
    return menu;
}

void OrderGridView::setColumnShown(int visual, bool shown)
{
    QList<GridColumn> columns = gridColumns();
    if (!m_adjusting || visual < 0 || visual >= columns.size() || columns[visual].visible == shown)
        return;
    columns[visual].visible = shown;
    if (std::none_of(columns.cbegin(), columns.cend(), [](const GridColumn &c) { return c.visible; }))
        return; // a grid without a column cannot be seen or adjusted again
    // Reapplying the whole list makes the model's order match the display order again.
    setGridColumns(columns);
    emit columnsEdited();
}

void OrderGridView::applySectionWidths()
{
    // Columns wider in sum than the grid are narrowed on view so that none is cut off at the right edge;
    // while adjusting they show their own widths, which are the ones stored.
    qint64 total = 0;
    for (int logical = 0; logical < m_widths.size(); ++logical) {
        if (!horizontalHeader()->isSectionHidden(logical))
            total += m_widths[logical];
    }
    const int available = viewport()->width();
    // Example: shown widths of 300, 300 and 400 in an 800-pixel viewport give a factor of 0.8, so
    // the sections become 240, 240 and 320. Hidden columns do not count toward the total, but they
    // are scaled too.
    const double factor =
        !m_adjusting && total > available && available > 0 ? double(available) / total : 1.0;
    // Keeps the resizeSection calls below from being recorded as user edits.
    m_syncingWidths = true;
    for (int logical = 0; logical < m_widths.size(); ++logical)
        horizontalHeader()->resizeSection(logical, static_cast<int>(m_widths[logical] * factor));
    m_syncingWidths = false;
}

void OrderGridView::resizeEvent(QResizeEvent *event)
{
    QTableView::resizeEvent(event);
    // The viewport width changes with the widget, so the shown widths are recomputed.
    applySectionWidths();
}

void OrderGridView::onSectionResized(int logical, int, int newSize)
{
    if (m_syncingWidths || logical < 0 || logical >= m_widths.size())
        return;
    QList<GridColumn> columns = m_model.columns();
    // The columns are built from the stored widths, not the shown ones, so a shrunk display never
    // overwrites them.
    for (int c = 0; c < columns.size() && c < m_widths.size(); ++c)
        columns[c].width = m_widths[c];
    columns[logical].width = newSize;
    // The new width goes through syncProcessColumnWidths, and whatever widths it leaves are copied
    // back into m_widths.
    syncProcessColumnWidths(columns, logical);
    for (int c = 0; c < columns.size() && c < m_widths.size(); ++c)
        m_widths[c] = columns[c].width;
    // The shown sizes are recomputed from the updated stored widths.
    applySectionWidths();
    emit columnsEdited();
}

void OrderGridView::applyDelegates()
{
    const QList<GridColumn> &columns = m_model.columns();
    std::vector<std::unique_ptr<CellDelegate>> delegates;
    const int imageCount = static_cast<int>(stepImages().size());
    for (int c = 0; c < columns.size(); ++c) {
        std::unique_ptr<CellDelegate> delegate;
        const std::optional<int> step = processColumnOfField(columns[c].field);
        switch (columns[c].kind) {
        case ColumnKind::Process:
            // A process column with a step number shows a bar in that step's colour when bars are
            // chosen. Otherwise it gets an image delegate whose done image is that step's, or 1
            // when the field has no step. Steps count from 1, so step 1 uses entry 0.
            if (step && m_look.process.asBars) {
                delegate = std::make_unique<ProgressBarDelegate>(
                    paint::boardColor(m_look.process.barColours[static_cast<std::size_t>(*step - 1)]));
            } else {
                const int done = step ? m_look.process.doneImages[static_cast<std::size_t>(*step - 1)] : 1;
                delegate = std::make_unique<ImageIndexDelegate>(
                    [done, imageCount](const QVariant &v) { return processImage(v, done, imageCount); });
            }
            break;
        case ColumnKind::Progress:
            delegate = std::make_unique<ProgressBarDelegate>(paint::boardColor(0x8000));
            break;
        case ColumnKind::YesNo: {
            const int yes = m_look.yesImage;
            delegate = std::make_unique<ImageIndexDelegate>(
                [yes, imageCount](const QVariant &v) { return yesNoImage(v, yes, imageCount); });
            break;
        }
        case ColumnKind::Picture:
            delegate = std::make_unique<PictureDelegate>();
            break;
        case ColumnKind::Text: {
            auto text = std::make_unique<TextDelegate>();
            text->setTextColour(m_look.contentColour);
            delegate = std::move(text);
            break;
        }
        }
        // Delegates fill row backgrounds only when no background picture is drawn behind the grid.
        delegate->setFillRows(m_look.background.isNull());
        // The view does not own its delegates; m_delegates keeps them alive.
        setItemDelegateForColumn(c, delegate.get());
        delegates.push_back(std::move(delegate));
    }
    // Columns beyond the new count are cleared of their old delegate before that delegate is
    // destroyed.
    for (int c = static_cast<int>(columns.size()); c < static_cast<int>(m_delegates.size()); ++c)
        setItemDelegateForColumn(c, nullptr);
    m_delegates = std::move(delegates); // the old delegates go only after the view let go of them
    viewport()->update();
}

void OrderGridView::paintEvent(QPaintEvent *event)
{
    if (!m_look.background.isNull()) {
        // The picture is the board behind the whole grid rectangle, header included.
        QPainter painter(viewport());
        // The negative offset puts the picture's top-left corner at the widget's origin rather
        // than the viewport's.
        painter.drawImage(-viewport()->pos(), m_look.background);
    }
    // The painter above has already ended by this point, so the table draws its cells over the
    // picture with its own painter.
    QTableView::paintEvent(event);
}

} // namespace qlkb::board::screens
