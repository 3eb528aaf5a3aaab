/*
 * Dialog for editing the order table that an OrderTable model fetches over a board session, shown
 * in an EditorGrid with a lime-marking EditorHeader and an EditorCellDelegate for pictures,
 * dictionaries and read-only shading. load reads the rows and builds m_columns from the user's
 * rights. It then applies the field settings and dictionaries of two further queries, and
 * arrangeColumns pushes the column order, visibility, widths and looks into the header and the
 * delegate. A row's pending edit is written by postEdit before inserting, reloading or closing,
 * and when the cursor leaves the row. If that write fails, the cursor is sent back to the edit
 * row. A navigator bar of tool buttons and, with the right, a context menu that only emits
 * menuCommandTriggered drive the rest.
 */
#include "board_ui/order_editor_window.h"

#include "board_core/run_statement.h"
#include "board_ui/board_window.h"

#include <QApplication>
#include <QCache>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace qlkb::board {

namespace {

const QColor kEditableHeader(0, 255, 0);         // clLime
const QColor kReadOnlyBackground(238, 238, 238); // cells the user may not change

} // namespace

// Start of the window title set in the constructor.
QString editorCaption()
{
    return QStringLiteral("编辑（回车到下一个单元格）");
}

// Header whose editable columns (for a user with a field list) are drawn lime.
class EditorHeader : public QHeaderView
{
public:
    explicit EditorHeader(QWidget *parent) : QHeaderView(Qt::Horizontal, parent) {}
    // Indexed by logical column. A list shorter than the column count is allowed: sections past
    // its end paint as usual.
    void setMarked(QList<bool> marked) { m_marked = std::move(marked); }

protected:
    void paintSection(QPainter *painter, const QRect &rect, int logical) const override
    {
        if (logical < 0 || logical >= m_marked.size() || !m_marked[logical]) {
            QHeaderView::paintSection(painter, rect, logical);
            return;
        }
        // Saved and restored so the fill and pens do not carry over to other sections painted with
        // the same painter.
        painter->save();
        painter->fillRect(rect, kEditableHeader);
        painter->setPen(palette().color(QPalette::Mid));
        painter->drawRect(rect.adjusted(0, 0, -1, -1));
        painter->setPen(Qt::black);
        painter->drawText(rect.adjusted(4, 0, -4, 0), Qt::AlignCenter,
                          model()->headerData(logical, Qt::Horizontal).toString());
        painter->restore();
    }

private:
    QList<bool> m_marked; // by logical index
};

// Cells: even rows in the even-row colour, read-only cells on grey, pictures stretched over the cell,
// dictionaries as editable drop-down lists.
class EditorCellDelegate : public QStyledItemDelegate
{
public:
    // A column with no entry in m_looks gets this default from value(), so it paints as read-only
    // and as text.
    struct ColumnLook
    {
        bool picture = false;
        bool readOnly = true;
        bool hasDictionary = false;
        QStringList dictionary;
    };

    // The constructor passes !administrator() for greyReadOnly, so administrators see no grey
    // cells.
    EditorCellDelegate(QColor evenColour, bool greyReadOnly, QObject *parent)
        : QStyledItemDelegate(parent), m_evenColour(evenColour), m_greyReadOnly(greyReadOnly)
    {
        // The cost unit is kB, so roughly 64 MB of decoded pictures are kept.
        m_pictures.setMaxCost(64 * 1024); // kB of decoded pictures
    }
    void setLooks(QList<ColumnLook> looks) { m_looks = std::move(looks); }
    // Null whenever no editor is open, since QPointer clears itself when the editor is destroyed.
    QWidget *openEditor() const { return m_editor; }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const ColumnLook look = m_looks.value(index.column());
        QStyleOptionViewItem background = option;
        // Grey for read-only cells wins over the even-row colour. Rows 0, 2, 4… get m_evenColour,
        // and the odd rows keep the style's background.
        if (look.readOnly && m_greyReadOnly)
            painter->fillRect(option.rect, kReadOnlyBackground);
        else if (index.row() % 2 == 0)
            painter->fillRect(option.rect, m_evenColour);
        if (!look.picture) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        // Picture cells take their JPEG bytes from Qt::UserRole, not from the display text.
        const QByteArray bytes = index.data(Qt::UserRole).toByteArray();
        if (!bytes.isEmpty()) {
            const QImage *picture = decoded(bytes);
            if (picture && !picture->isNull())
                painter->drawImage(option.rect.adjusted(1, 1, -1, -1), *picture);
        }
        // Selection is an overlay with alpha 90 of 255, so a selected picture stays visible under
        // it.
        if (option.state & QStyle::State_Selected) {
            QColor highlight = option.palette.color(QPalette::Highlight);
            highlight.setAlpha(90);
            painter->fillRect(option.rect, highlight);
        }
    }

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const override
    {
        const ColumnLook look = m_looks.value(index.column());
        if (look.picture)
            return nullptr; // pictures come from files (double-click) and are cleared with Del
        QWidget *editor = nullptr;
        // Editable with NoInsert: any text may be typed, even one not in the dictionary, but typed
        // text is never added to the list.
        if (look.hasDictionary) {
            auto *combo = new QComboBox(parent);
            combo->setEditable(true);
            combo->setInsertPolicy(QComboBox::NoInsert);
            combo->addItems(look.dictionary);
            editor = combo;
        } else {
            editor = QStyledItemDelegate::createEditor(parent, option, index);
        }
        // Kept so the window can commit or escape this editor from its buttons. It is mutable
        // because createEditor is const.
        m_editor = editor;
        return editor;
    }

    void setEditorData(QWidget *editor, const QModelIndex &index) const override
    {
        if (auto *combo = qobject_cast<QComboBox *>(editor))
            combo->setCurrentText(index.data(Qt::EditRole).toString());
        else
            QStyledItemDelegate::setEditorData(editor, index);
    }

    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override
    {
        if (auto *combo = qobject_cast<QComboBox *>(editor))
            model->setData(index, combo->currentText(), Qt::EditRole);
        else
            QStyledItemDelegate::setModelData(editor, model, index);
    }

private:
    const QImage *decoded(const QByteArray &bytes) const
    {
        // Keyed by a hash of the bytes, so the same picture shown in several cells is decoded
        // once.
        const size_t key = qHash(bytes);
        if (const QImage *found = m_pictures.object(key))
            return found;
        // A failed decode still caches a null image, so it is not retried on every paint, and
        // paint skips it.
        auto *image = new QImage(QImage::fromData(bytes, "JPEG"));
        // The cost is in kB with a minimum of 1. For example, a 400×300 image at 4 bytes per pixel
        // is 480000 bytes, a cost of 468.
        const int cost = int(std::max<qsizetype>(1, image->sizeInBytes() / 1024));
        // QCache takes ownership. An image costing more than the whole limit is deleted at once,
        // so the lookup below can return null, which paint checks.
        m_pictures.insert(key, image, cost);
        return m_pictures.object(key);
    }

    QColor m_evenColour;
    bool m_greyReadOnly;
    QList<ColumnLook> m_looks; // by logical index
    mutable QPointer<QWidget> m_editor;
    mutable QCache<size_t, QImage> m_pictures;
};

// The grid: Enter moves to the next cell, also out of an open editor; Esc drops the row's edit; Del
// clears a picture.
class EditorGrid : public QTableView
{
public:
    using QTableView::QTableView;
    // These callbacks are set by the window's constructor. rowInEdit and clearPicture are checked
    // for being set before use.
    std::function<void()> cancelRowEdit;
    std::function<void(const QModelIndex &)> clearPicture;
    std::function<bool()> rowInEdit;

    // Gives an open editor's value to the model and closes it.
    void commitOpenEditor(QWidget *editor)
    {
        // Does nothing without an open editor. commitData writes the value through the delegate's
        // setModelData.
        if (state() != EditingState || !editor)
            return;
        commitData(editor);
        // This calls the base closeEditor directly, bypassing the override below, so committing
        // from a button does not move the cursor to the next cell.
        QTableView::closeEditor(editor, QAbstractItemDelegate::NoHint);
    }

protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
        // Outside an editor, Enter goes to the next cell. Past the last cell moveCursor gives an
        // invalid index, and the cursor stays.
        if (enter && state() != EditingState) {
            const QModelIndex next = moveCursor(MoveNext, Qt::NoModifier);
            if (next.isValid())
                setCurrentIndex(next);
            return;
        }
        // While an editor is open, Esc goes to the editor and only closes it. Outside one, it
        // drops the whole row's edit.
        if (event->key() == Qt::Key_Escape && state() != EditingState && rowInEdit && rowInEdit()) {
            cancelRowEdit();
            return;
        }
        // clearPicture itself checks that the cell is an editable picture cell, so Del elsewhere
        // does nothing.
        if (event->key() == Qt::Key_Delete && state() != EditingState && clearPicture &&
            currentIndex().isValid()) {
            clearPicture(currentIndex());
            return;
        }
        QTableView::keyPressEvent(event);
    }

    void closeEditor(QWidget *editor, QAbstractItemDelegate::EndEditHint hint) override
    {
        // Enter in an editor submits it: here it moves on to the next cell as well.
        if (hint == QAbstractItemDelegate::SubmitModelCache)
            hint = QAbstractItemDelegate::EditNextItem;
        QTableView::closeEditor(editor, hint);
    }
};

OrderEditorWindow::OrderEditorWindow(net::BoardSession &session, const EditorRights &rights,
                                     const QString &userName, const EditorOptions &options, QWidget *parent)
    : QDialog(parent, Qt::Window), m_session(session), m_rights(rights), m_options(options),
      m_orders(session), m_grid(new EditorGrid(this)),
      m_delegate(new EditorCellDelegate(options.evenColour, !rights.administrator(), this)),
      m_filter(new QLineEdit(this))
{
    setWindowTitle(editorCaption() + QStringLiteral("  当前用户：") + userName);
    // Every error, question and file choice later in the window goes through these three function
    // members.
    m_error = [this](const QString &text) { QMessageBox::critical(this, boardApplicationTitle(), text); };
    m_ask = [this](const QString &question) {
        return QMessageBox::question(this, boardApplicationTitle(), question,
                                     QMessageBox::Yes | QMessageBox::No, QMessageBox::No) == QMessageBox::Yes;
    };
    m_choosePicture = [this] {
        return QFileDialog::getOpenFileName(this, QStringLiteral("选择图片"), {},
                                            QStringLiteral("JPEG 图片 (*.jpg *.jpeg)"));
    };
    m_orders.setRights(rights);
    connect(&m_orders, &OrderTable::writeFailed, this, [this](const QString &text) { m_error(text); });
    // A typed text the field cannot take is not lost: once the message is read, the cell opens again with
    // it, to be corrected or dropped with Esc. Both wait until the grid has closed the editor it came from.
    connect(&m_orders, &OrderTable::valueRefused, this,
            [this](const QString &reason, int row, int field, const QString &text) {
                QTimer::singleShot(0, this, [this, reason, row, field, text] {
                    m_error(reason);
                    editAgain(row, field, text);
                });
            });

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *bar = new QWidget(this);
    createNavigator(bar);
    layout->addWidget(bar);
    layout->addWidget(m_grid);

    // arrangeColumns relies on this header being an EditorHeader when it static_casts it.
    m_grid->setHorizontalHeader(new EditorHeader(m_grid));
    m_grid->setModel(&m_orders);
    m_grid->setItemDelegate(m_delegate);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectItems);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    // AnyKeyPressed opens the editor with the typed key, so typing into a cell starts editing it.
    m_grid->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                            QAbstractItemView::AnyKeyPressed);
    m_grid->horizontalHeader()->setSectionsMovable(false);
    m_grid->horizontalHeader()->setHighlightSections(false);
    // Fixed row height of the font height plus 10 px. With autoHeight on, arrangeColumns switches
    // the rows to ResizeToContents.
    m_grid->verticalHeader()->setDefaultSectionSize(m_grid->fontMetrics().height() + 10);
    m_grid->rowInEdit = [this] { return m_orders.editing(); };
    m_grid->cancelRowEdit = [this] { cancelEdit(); };
    m_grid->clearPicture = [this](const QModelIndex &at) {
        // Does nothing before load has built columns, or on cells the user may not change.
        if (m_columns.isEmpty() || !(m_orders.flags(at) & Qt::ItemIsEditable))
            return;
        const QString field = m_orders.fields().value(at.column()).name;
        if (field == kPictureField)
            m_orders.setValue(at.row(), at.column(), QVariant());
    };
    // Leaving a row posts its edit, through onCurrentRowChanged.
    connect(m_grid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &current, const QModelIndex &previous) {
                onCurrentRowChanged(current.row(), previous.row());
            });
    connect(m_grid, &QAbstractItemView::doubleClicked, this, &OrderEditorWindow::onDoubleClicked);

    if (m_rights.hasCommandMenu()) {
        createCommandMenu();
        m_grid->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(m_grid, &QWidget::customContextMenuRequested, this,
                [this](const QPoint &at) { m_menu->popup(m_grid->viewport()->mapToGlobal(at)); });
    } else {
        // Without the menu right there is no context menu at all.
        m_grid->setContextMenuPolicy(Qt::NoContextMenu);
    }
    resize(1024, 700);
}

// The grid goes before the orders it shows.
OrderEditorWindow::~OrderEditorWindow()
{
    // m_grid is a child of the dialog. Left to QObject it would be deleted only after the members,
    // m_orders among them, are gone.
    delete m_grid;
}

QTableView &OrderEditorWindow::grid()
{
    return *m_grid;
}

QToolButton &OrderEditorWindow::navigator(NavigatorButton button)
{
    // m_navigator is filled in the order of buttons[] in createNavigator, so each NavigatorButton
    // value must match its entry's position there.
    return *m_navigator[int(button)];
}

void OrderEditorWindow::createNavigator(QWidget *bar)
{
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(4, 4, 4, 4);
    // Buttons with a null act are wired separately below, by their position in m_navigator.
    const struct
    {
        const char *text;
        const char *hint;
        void (OrderEditorWindow::*act)();
    } buttons[] = {
        {"|◀", "第一条", nullptr},
        {"◀", "上一条", nullptr},
        {"▶", "下一条", nullptr},
        {"▶|", "最后一条", nullptr},
        {"+", "插入", &OrderEditorWindow::insertOrder},
        {"−", "删除", &OrderEditorWindow::deleteOrder},
        {"▲", "编辑", nullptr},
        {"✓", "保存", nullptr},
        {"✗", "取消修改", &OrderEditorWindow::cancelEdit},
        {"⟳", "刷新", &OrderEditorWindow::refresh},
        {"▽", "过滤", nullptr},
    };
    for (const auto &b : buttons) {
        auto *button = new QToolButton(bar);
        button->setText(QString::fromUtf8(b.text));
        button->setToolTip(QString::fromUtf8(b.hint));
        button->setMinimumWidth(32);
        // The buttons take no focus: an open cell editor keeps it until 保存 or 取消修改 acts on it.
        button->setFocusPolicy(Qt::NoFocus);
        if (b.act)
            connect(button, &QToolButton::clicked, this, b.act);
        m_navigator << button;
        row->addWidget(button);
    }
    // The target row is computed at click time. Prior on row 0 gives -1 and Next on the last row
    // gives rowCount(), and moveTo ignores both.
    const auto go = [this](NavigatorButton button, auto target) {
        connect(m_navigator[int(button)], &QToolButton::clicked, this, [this, target] { moveTo(target()); });
    };
    go(NavigatorButton::First, [] { return 0; });
    go(NavigatorButton::Prior, [this] { return m_grid->currentIndex().row() - 1; });
    go(NavigatorButton::Next, [this] { return m_grid->currentIndex().row() + 1; });
    go(NavigatorButton::Last, [this] { return m_orders.rowCount() - 1; });
    connect(m_navigator[int(NavigatorButton::Edit)], &QToolButton::clicked, this, [this] {
        const QModelIndex at = m_grid->currentIndex();
        if (!at.isValid())
            return;
        // Picture cells have no cell editor, so 编辑 opens the file chooser for them.
        if (m_orders.fields().value(at.column()).name == kPictureField)
            onDoubleClicked(at); // a picture is edited by choosing its file
        else
            m_grid->edit(at);
    });
    connect(m_navigator[int(NavigatorButton::Post)], &QToolButton::clicked, this, [this] { postEdit(); });
    // Hiding the button is not the only guard: deleteOrder checks the right again.
    m_navigator[int(NavigatorButton::Delete)]->setVisible(m_rights.canDelete());

    auto *filter = m_navigator[int(NavigatorButton::Filter)];
    filter->setCheckable(true);
    m_filter->setPlaceholderText(QStringLiteral("过滤"));
    m_filter->setClearButtonEnabled(true);
    m_filter->setVisible(false);
    m_filter->setMaximumWidth(240);
    row->addWidget(m_filter);
    // Unchecking clears the text, and the textChanged connection below then reapplies the filter,
    // showing every row.
    connect(filter, &QToolButton::toggled, this, [this](bool on) {
        m_filter->setVisible(on);
        if (on)
            m_filter->setFocus();
        else
            m_filter->clear();
    });
    connect(m_filter, &QLineEdit::textChanged, this, &OrderEditorWindow::applyFilter);
    row->addStretch();
}

void OrderEditorWindow::createCommandMenu()
{
    m_menu = new QMenu(this);
    // Each action only emits menuCommandTriggered with its command. Carrying the command out is
    // left to whoever receives the signal.
    const auto item = [this](QMenu *menu, const char *caption, EditorMenuCommand command) {
        connect(menu->addAction(QString::fromUtf8(caption)), &QAction::triggered, this,
                [this, command] { emit menuCommandTriggered(command); });
    };
    item(m_menu, "导出", EditorMenuCommand::Export);
    QMenu *deletes = m_menu->addMenu(QStringLiteral("删除"));
    item(deletes, "删除已完成", EditorMenuCommand::DeleteFinished);
    item(deletes, "删除今日到期", EditorMenuCommand::DeleteDueToday);
    item(deletes, "删除已过期", EditorMenuCommand::DeleteOverdue);
    item(m_menu, "导入", EditorMenuCommand::Import);
    item(m_menu, "清空图片", EditorMenuCommand::ClearPictures);
}

std::optional<net::Reply> OrderEditorWindow::query(const QString &sql)
{
    // Blocks in waitForAnswer with a limit of 30000. A failed reply is shown through m_error and
    // yields nullopt.
    net::Reply reply = waitForAnswer(m_session, m_session.select(sql), 30000);
    if (!reply.ok) {
        m_error(reply.error);
        return std::nullopt;
    }
    return reply;
}

bool OrderEditorWindow::load()
{
    const bool loaded = m_orders.load();
    QStringList fields;
    for (const OrderField &field : m_orders.fields())
        fields << field.name;
    // The columns are rebuilt from whatever fields m_orders has, even when load failed.
    m_columns = editorColumns(fields, m_rights);
    // The rights are in the columns already: a failing settings query below leaves them applied.
    if (loaded) {
        // The field settings are read only after a successful load, and the dictionaries only
        // after the settings query succeeded.
        if (const std::optional<net::Reply> settings = query(fieldSettingsStatement())) {
            QList<FieldSetting> rows;
            const net::ResultSet &r = settings->result;
            // One FieldSetting per result row. A nonzero IFDisp counts as shown.
            for (int i = 0; i < r.rows.size(); ++i)
                rows << FieldSetting{r.value(i, QStringLiteral("field_name")).toString(),
                                     r.value(i, QStringLiteral("DispName")).toString(),
                                     int(r.value(i, QStringLiteral("width")).toInteger()),
                                     r.value(i, QStringLiteral("IFDisp")).toInteger() != 0,
                                     int(r.value(i, QStringLiteral("show_order")).toInteger())};
            applyFieldSettings(m_columns, rows, !m_options.showOnlyShown, m_options.conditionField);
            if (const std::optional<net::Reply> dictionaries = query(dictionaryStatement())) {
                QList<std::pair<QString, QString>> dics;
                const net::ResultSet &d = dictionaries->result;
                for (int i = 0; i < d.rows.size(); ++i)
                    dics.append({d.value(i, QStringLiteral("Field_Name")).toString(),
                                 d.value(i, QStringLiteral("dic")).toString()});
                applyDictionaries(m_columns, dics);
            }
        }
    }
    // These run in every case, so the current filter text still applies after a reload.
    arrangeColumns();
    applyFilter();
    return loaded;
}

void OrderEditorWindow::arrangeColumns()
{
    QHeaderView *header = m_grid->horizontalHeader();
    // Sized to the model's column count. Fields absent from m_columns keep the default look and an
    // unmarked header.
    QList<EditorCellDelegate::ColumnLook> looks(m_orders.columnCount());
    QList<bool> marked(m_orders.columnCount(), false);
    QList<int> toFit;
    // A column's place in m_columns becomes its visual position. For fields A(0), B(1) and columns
    // [B, A], logical 1 moves from visual 1 to 0, after which A already sits at 1. Fields unknown
    // to the model are skipped.
    for (int position = 0; position < m_columns.size(); ++position) {
        const EditorColumn &column = m_columns[position];
        const int logical = m_orders.fieldIndex(column.field);
        if (logical < 0)
            continue;
        header->moveSection(header->visualIndex(logical), position);
        header->setSectionHidden(logical, !column.visible);
        // A width of 0 or less fits the column to its contents, once all sections are placed.
        if (column.width > 0)
            header->resizeSection(logical, column.width);
        else
            toFit << logical;
        looks[logical] = {column.picture, !column.editable, column.hasDictionary, column.dictionary};
        marked[logical] = column.markedHeader;
        m_orders.setHeaderCaption(logical, column.caption);
    }
    m_delegate->setLooks(looks);
    static_cast<EditorHeader *>(header)->setMarked(marked);
    for (int logical : toFit)
        m_grid->resizeColumnToContents(logical);
    m_grid->setWordWrap(m_options.autoHeight);
    m_grid->verticalHeader()->setSectionResizeMode(m_options.autoHeight ? QHeaderView::ResizeToContents
                                                                        : QHeaderView::Interactive);
    m_grid->viewport()->update();
}

DisplayedGrid OrderEditorWindow::displayedGrid() const
{
    DisplayedGrid grid;
    const QHeaderView *header = m_grid->horizontalHeader();
    QList<int> shown;
    // Columns come in visual order without the hidden ones. Rows hidden by the filter are left
    // out, and values are the model's raw values.
    for (int visual = 0; visual < header->count(); ++visual) {
        const int logical = header->logicalIndex(visual);
        if (header->isSectionHidden(logical))
            continue;
        shown << logical;
        grid.fieldNames << m_orders.fields().value(logical).name;
        grid.captions << m_orders.headerData(logical, Qt::Horizontal).toString();
    }
    for (int row = 0; row < m_orders.rowCount(); ++row) {
        if (m_grid->isRowHidden(row))
            continue;
        QVariantList values;
        values.reserve(shown.size());
        for (int logical : shown)
            values << m_orders.value(row, logical);
        grid.rows << values;
    }
    return grid;
}

bool OrderEditorWindow::postEdit()
{
    // The open editor's text is committed first so it is part of the post. The post's result is
    // this method's result.
    m_grid->commitOpenEditor(m_delegate->openEditor());
    return m_orders.post();
}

void OrderEditorWindow::reloadRows()
{
    // A pending edit that cannot be written keeps the current rows; nothing is reloaded.
    if (!postEdit())
        return;
    load();
}

void OrderEditorWindow::refresh()
{
    reloadRows();
}

void OrderEditorWindow::moveTo(int row)
{
    // Out-of-range rows are ignored. The column stays the current one, or is the first visual
    // column when none is current.
    if (row < 0 || row >= m_orders.rowCount())
        return;
    QModelIndex at = m_grid->currentIndex();
    const int column = at.isValid() ? at.column() : m_grid->horizontalHeader()->logicalIndex(0);
    m_grid->setCurrentIndex(m_orders.index(row, column));
}

void OrderEditorWindow::insertOrder()
{
    if (!postEdit())
        return;
    const QModelIndex at = m_grid->currentIndex();
    // The new order goes at the current row, or at the end when no cell is current.
    const int row = at.isValid() ? at.row() : m_orders.rowCount();
    if (!m_orders.insertOrder(row))
        return;
    // The first visible column the user may fill.
    QHeaderView *header = m_grid->horizontalHeader();
    int column = -1;
    // Finds the first visual column that is shown and editable in the new row.
    for (int visual = 0; visual < header->count() && column < 0; ++visual) {
        const int logical = header->logicalIndex(visual);
        if (!header->isSectionHidden(logical) &&
            (m_orders.flags(m_orders.index(row, logical)) & Qt::ItemIsEditable))
            column = logical;
    }
    // The flag makes onCurrentRowChanged ignore this cursor move, so moving onto the new row posts
    // nothing.
    m_returningToEditRow = true;
    m_grid->setCurrentIndex(m_orders.index(row, column >= 0 ? column : header->logicalIndex(0)));
    m_returningToEditRow = false;
    // With no editable column, the cursor is only placed and no editor opens.
    if (column >= 0)
        m_grid->edit(m_grid->currentIndex());
}

void OrderEditorWindow::deleteOrder()
{
    if (!m_rights.canDelete())
        return;
    const QModelIndex at = m_grid->currentIndex();
    if (!at.isValid())
        return;
    if (QWidget *editor = m_delegate->openEditor()) {
        // Esc makes the delegate close its editor without committing, so the typed text is not
        // written into a row being removed.
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(editor, &escape); // the row goes, and its open editor with it
    }
    // The cursor move caused by the removal must not try to post the row.
    m_returningToEditRow = true;
    m_orders.removeOrder(at.row());
    m_returningToEditRow = false;
}

void OrderEditorWindow::cancelEdit()
{
    if (QWidget *editor = m_delegate->openEditor()) {
        // The editor is closed without committing first, so its text is not written back after the
        // model has cancelled.
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(editor, &escape);
    }
    m_orders.cancel();
}

void OrderEditorWindow::applyFilter()
{
    const QString text = m_filter->text().trimmed();
    // With empty text and no filter active there is nothing to show again, so the rows are not
    // walked.
    if (text.isEmpty() && !m_filtered)
        return;
    m_filtered = !text.isEmpty();
    const QHeaderView *header = m_grid->horizontalHeader();
    for (int row = 0; row < m_orders.rowCount(); ++row) {
        // Empty text shows every row. Otherwise a row stays when any visible column's cellText
        // contains the text, ignoring case: "ab" matches "xABy".
        bool match = text.isEmpty();
        for (int logical = 0; !match && logical < m_orders.columnCount(); ++logical)
            match = !header->isSectionHidden(logical) &&
                    cellText(m_orders.value(row, logical)).contains(text, Qt::CaseInsensitive);
        m_grid->setRowHidden(row, !match);
    }
}

void OrderEditorWindow::onCurrentRowChanged(int current, int previous)
{
    Q_UNUSED(previous);
    // Nothing to do while the flag is set, with no row in edit, or when the cursor stays on the
    // edit row.
    if (m_returningToEditRow || !m_orders.editing() || current == m_orders.editRow())
        return;
    // A successful post lets the move stand.
    if (m_orders.post())
        return;
    // The row could not be written: the user stays on it with his edit.
    const int editRow = m_orders.editRow();
    // Deferred until the current change has finished. It checks again, since the edit may have
    // been posted or cancelled meanwhile.
    QTimer::singleShot(0, this, [this, editRow] {
        if (!m_orders.editing() || m_orders.editRow() != editRow)
            return;
        m_returningToEditRow = true;
        // Keeps the user's column. qMax turns the -1 of an invalid index into column 0.
        m_grid->setCurrentIndex(m_orders.index(editRow, qMax(0, m_grid->currentIndex().column())));
        m_returningToEditRow = false;
    });
}

void OrderEditorWindow::editAgain(int row, int field, const QString &text)
{
    const QModelIndex at = m_orders.index(row, field);
    // A row hidden by the filter or a hidden column cannot take the editor, so the text is
    // dropped.
    if (!at.isValid() || m_grid->isRowHidden(row) || m_grid->isColumnHidden(field))
        return;
    m_grid->setCurrentIndex(at);
    if (m_grid->currentIndex() != at) // the row in edit could not be written: the user stays there
        return;
    m_grid->edit(at);
    // The refused text is put back into whichever editor the delegate made, line edit or combo.
    if (auto *line = qobject_cast<QLineEdit *>(m_delegate->openEditor()))
        line->setText(text);
    else if (auto *combo = qobject_cast<QComboBox *>(m_delegate->openEditor()))
        combo->setEditText(text);
}

void OrderEditorWindow::onDoubleClicked(const QModelIndex &index)
{
    // Only editable picture cells open the file chooser. A double-click elsewhere starts the
    // normal editor through the edit triggers.
    if (!index.isValid() || m_orders.fields().value(index.column()).name != kPictureField ||
        !(m_orders.flags(index) & Qt::ItemIsEditable))
        return;
    const QString path = m_choosePicture();
    if (!path.isEmpty())
        loadPicture(index.row(), path);
}

bool OrderEditorWindow::loadPicture(int row, const QString &path)
{
    const int field = m_orders.fieldIndex(QString::fromUtf16(kPictureField));
    if (field < 0)
        return false;
    QFile file(path);
    // The size is checked before reading. The message gives the limit in whole MB, using integer
    // division.
    if (QFileInfo(path).size() > kMaxPictureBytes) {
        m_error(
            QStringLiteral("图片文件过大（最多 %1 MB）：%2").arg(kMaxPictureBytes / (1024 * 1024)).arg(path));
        return false;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        m_error(QStringLiteral("无法读取图片文件：%1").arg(path));
        return false;
    }
    const QByteArray bytes = file.read(kMaxPictureBytes + 1);
    // Both the header check and a full decode must pass. The file's bytes are stored as they are,
    // not re-encoded.
    if (!looksLikeJpeg(bytes) || QImage::fromData(bytes, "JPEG").isNull()) {
        m_error(QStringLiteral("不是有效的 JPEG 图片：%1").arg(path));
        return false;
    }
    return m_orders.setValue(row, field, bytes);
}

bool OrderEditorWindow::canClose()
{
    // When the edit cannot be written the user is asked, with No as the default. Yes drops the
    // edit and lets the window close.
    if (postEdit())
        return true;
    if (!m_ask(QStringLiteral("当前记录未能保存。关闭窗口将放弃对它的修改，是否关闭？")))
        return false;
    m_orders.cancel();
    return true;
}

void OrderEditorWindow::reject()
{
    // Disabled while a command of its menu waits for the server: it stays until that command is done.
    if (isEnabled() && canClose())
        QDialog::reject();
}

} // namespace qlkb::board
