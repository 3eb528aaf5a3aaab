#pragma once
// The order editor "编辑（回车到下一个单元格）": every order in one editable grid with a navigator. The
// columns follow the field settings; what the user may change follows his rights. Each posted row is
// written at once; a row still in edit when the window closes is posted, or the user decides. The
// administrator's grid has the command menu (export, bulk deletes, import, clearing pictures), whose
// commands are carried out by whoever listens to menuCommandTriggered. Thread: UI thread.

#include "board_core/editor_columns.h"
#include "board_core/editor_menu.h"
#include "board_core/editor_rights.h"
#include "board_core/order_table.h"

#include <QColor>
#include <QDialog>
#include <functional>

class QLineEdit;
class QMenu;
class QTableView;
class QToolButton;

namespace qlkb::board {

class EditorGrid;
class EditorCellDelegate;

// What the editor takes from the board's settings.
struct EditorOptions
{
    bool showOnlyShown = true;    // cb_EditShowOnlyshowed: the field settings hide and move columns
    bool autoHeight = false;      // cb_AutoHeight: rows grow to their content
    QColor evenColour{Qt::white}; // EvenColor: rows 1, 3, 5 ... (index 0, 2, 4 ...)
    QString conditionField;       // the board's condition field: never hidden by the field settings
};

QString editorCaption(); // "编辑（回车到下一个单元格）"

class OrderEditorWindow : public QDialog
{
    Q_OBJECT
public:
    enum class NavigatorButton {
        First,
        Prior,
        Next,
        Last,
        Insert,
        Delete,
        Edit,
        Post,
        Cancel,
        Refresh,
        Filter
    };

    OrderEditorWindow(net::BoardSession &session, const EditorRights &rights, const QString &userName,
                      const EditorOptions &options, QWidget *parent = nullptr);
    ~OrderEditorWindow() override;

    // Reads the orders, then the field settings and dictionaries. A failure is shown; without the orders
    // the grid stays empty (false), without the settings the columns keep their field order.
    bool load();

    // Where errors go; the standard error box by default (replaced in tests).
    void setErrorSink(std::function<void(const QString &)> sink) { m_error = std::move(sink); }
    // The question whether to close without the row that could not be saved; a Yes/No box by default.
    void setQuestion(std::function<bool(const QString &)> ask) { m_ask = std::move(ask); }
    // The JPEG file to load into a picture cell; an open-file dialog by default. Empty: none.
    void setPictureChooser(std::function<QString()> choose) { m_choosePicture = std::move(choose); }

    OrderTable &orders() { return m_orders; }
    QTableView &grid();
    QToolButton &navigator(NavigatorButton button);
    QLineEdit &filterEdit() { return *m_filter; }
    // The administrator's command menu; null for anyone else.
    QMenu *commandMenu() const { return m_menu; }
    const QList<EditorColumn> &columns() const { return m_columns; }

    // The grid as displayed: the visible columns in their order, with every row the grid shows.
    DisplayedGrid displayedGrid() const;
    // Reads the rows again and applies the field settings again (after a bulk command). A row in edit is
    // posted first; when that fails the grid keeps it and is not read again.
    void reloadRows();
    // Gives an open cell editor's text to the grid and posts the row in edit. False when the write failed.
    bool postEdit();
    // Loads a JPEG file into the picture cell of `row` (at most kMaxPictureBytes, decoded before it is
    // taken).
    bool loadPicture(int row, const QString &path);

signals:
    void menuCommandTriggered(qlkb::board::EditorMenuCommand command);

public slots:
    void reject() override;

private:
    void createNavigator(QWidget *bar);
    void createCommandMenu();
    void arrangeColumns();
    std::optional<net::Reply> query(const QString &sql);
    void moveTo(int row);
    void insertOrder();
    void deleteOrder();
    void cancelEdit();
    void refresh();
    void applyFilter();
    void onCurrentRowChanged(int current, int previous);
    void onDoubleClicked(const QModelIndex &index);
    // Opens the cell of `row`, `field` again with the text typed into it.
    void editAgain(int row, int field, const QString &text);
    bool canClose();

    net::BoardSession &m_session;
    EditorRights m_rights;
    EditorOptions m_options;
    OrderTable m_orders;
    QList<EditorColumn> m_columns;
    EditorGrid *m_grid;
    EditorCellDelegate *m_delegate;
    QLineEdit *m_filter;
    QMenu *m_menu = nullptr;
    QList<QToolButton *> m_navigator;
    std::function<void(const QString &)> m_error;
    std::function<bool(const QString &)> m_ask;
    std::function<QString()> m_choosePicture;
    bool m_returningToEditRow = false;
    bool m_filtered = false; // rows are hidden by the filter
};

} // namespace qlkb::board
