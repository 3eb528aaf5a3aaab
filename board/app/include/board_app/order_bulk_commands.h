#pragma once
// The order editor's administrator commands: 导出, 删除已完成 / 删除今日到期 / 删除已过期, 导入 and
// 清空图片. Each asks first (or picks a file), then works on orderform over the board's connection.
// After every command that changes orders, done or failed, the board's page query runs again and the
// editor's rows are read again. While a command waits for the server, the parent (the editor) is disabled
// and further commands are ignored; its messages follow the answer. Thread: UI thread.

#include "board_core/editor_menu.h"
#include "board_core/order_import.h"
#include "net/board_session.h"
#include "workbook/sheet.h"

#include <QObject>
#include <QWidget>

#include <functional>

namespace qlkb::board {

class OrderBulkCommands : public QObject
{
    Q_OBJECT
public:
    // What the commands need of the editor and the board.
    struct Hooks
    {
        std::function<DisplayedGrid()> displayedGrid; // the editor's grid as shown, for the export
        std::function<void()> reloadEditorRows;       // the editor reads its rows again
        std::function<void()> rerunPageQuery;         // the board opens its grid with its page query again
        std::function<void(bool)> setRotation;        // the board's screen rotation off (false) or on
    };

    // The limits an imported workbook must keep (file size, rows, cell length); see the README.
    static workbook::ReadLimits importLimits();

    OrderBulkCommands(QWidget *parent, net::BoardSession &session, Hooks hooks);

    void run(qlkb::board::EditorMenuCommand command);
    // A command waits for the server.
    bool busy() const { return m_busy; }

private:
    void exportGrid();
    void deleteOrders(EditorMenuCommand command);
    void clearPictures();
    void importOrders();
    // Asks with OK / Cancel and a warning icon; true on OK.
    bool confirm(const QString &text);
    // Runs one statement; shows the server's error when it fails, then afterChange().
    void executeThenReload(const QString &sql);
    void finishImport(const ImportOutcome &outcome);
    void setBusy(bool busy);
    void afterChange();
    void showError(const QString &text);

    QWidget *m_parent;
    net::BoardSession &m_session;
    Hooks m_hooks;
    bool m_busy = false;
    OrderImport *m_import = nullptr; // the import under way
};

} // namespace qlkb::board
