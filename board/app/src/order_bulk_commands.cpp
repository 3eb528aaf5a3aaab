/*
 * Carries out the administrator's editor menu commands on the order data: exporting the displayed
 * grid to an .xls file, deleting finished, due-today or overdue orders, importing a workbook and
 * emptying the picture field. The owner supplies hooks to read the displayed grid, reload the
 * editor rows, rerun the page query and switch rotation; each hook is checked before use. Server
 * work is asynchronous: while a command waits, the parent widget is disabled and further menu
 * commands are ignored. When the answer comes, the editor and page are reloaded whether or not it
 * succeeded. Import pauses rotation and turns it back on when it ends, failed or not.
 */
#include "board_app/order_bulk_commands.h"

#include "board_core/order_bulk_statements.h"
#include "board_core/order_import.h"
#include "board_ui/board_window.h"
#include "workbook/xls_writer.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>

namespace qlkb::board {

workbook::ReadLimits OrderBulkCommands::importLimits()
{
    workbook::ReadLimits limits;
    // 64 × 1024 × 1024 = 67,108,864 bytes.
    limits.maxFileBytes = 64ll * 1024 * 1024;
    limits.maxRows = 65536;
    limits.maxColumns = 26; // the column map reads columns A to Z
    return limits;
}

OrderBulkCommands::OrderBulkCommands(QWidget *parent, net::BoardSession &session, Hooks hooks)
    : QObject(parent), m_parent(parent), m_session(session), m_hooks(std::move(hooks))
{
}

void OrderBulkCommands::run(EditorMenuCommand command)
{
    if (m_busy)
        return; // one command at a time: the last one still waits for the server
    switch (command) {
    case EditorMenuCommand::Export:
        exportGrid();
        break;
    case EditorMenuCommand::DeleteFinished:
    case EditorMenuCommand::DeleteDueToday:
    case EditorMenuCommand::DeleteOverdue:
        deleteOrders(command);
        break;
    case EditorMenuCommand::Import:
        importOrders();
        break;
    case EditorMenuCommand::ClearPictures:
        clearPictures();
        break;
    }
}

bool OrderBulkCommands::confirm(const QString &text)
{
    return QMessageBox::warning(m_parent, QStringLiteral("警告"), text, QMessageBox::Ok | QMessageBox::Cancel,
                                QMessageBox::Cancel) == QMessageBox::Ok;
}

void OrderBulkCommands::showError(const QString &text)
{
    QMessageBox::critical(m_parent, boardApplicationTitle(), text);
}

void OrderBulkCommands::afterChange()
{
    if (m_hooks.reloadEditorRows)
        m_hooks.reloadEditorRows();
    if (m_hooks.rerunPageQuery)
        m_hooks.rerunPageQuery();
}

void OrderBulkCommands::setBusy(bool busy)
{
    m_busy = busy;
    // Disabling the parent blocks input to the editor while the server works; a null parent is
    // allowed.
    if (m_parent)
        m_parent->setEnabled(!busy);
}

void OrderBulkCommands::executeThenReload(const QString &sql)
{
    setBusy(true);
    // The callback re-enables the editor before showing any error, and it reloads even after a
    // failure.
    m_session.whenAnswered(m_session.execute(sql), this, [this](const net::Reply &reply) {
        setBusy(false);
        if (!reply.ok)
            showError(reply.error);
        afterChange();
    });
}

void OrderBulkCommands::deleteOrders(EditorMenuCommand command)
{
    if (!confirm(QStringLiteral("删除？")))
        return;
    // Every command other than DeleteFinished and DeleteDueToday selects the overdue statement.
    const char16_t *sql = command == EditorMenuCommand::DeleteFinished   ? order_bulk::kDeleteFinished
                          : command == EditorMenuCommand::DeleteDueToday ? order_bulk::kDeleteDueToday
                                                                         : order_bulk::kDeleteOverdue;
    executeThenReload(QString::fromUtf16(sql));
}

void OrderBulkCommands::clearPictures()
{
    if (!confirm(QStringLiteral("清空图片字段？")))
        return;
    executeThenReload(QString::fromUtf16(order_bulk::kClearPictures));
}

void OrderBulkCommands::exportGrid()
{
    QFileDialog dialog(m_parent);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilter(QStringLiteral("XLS文件 (*.xls)"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    // The chosen name with its extension replaced by .xls.
    const QFileInfo chosen(dialog.selectedFiles().constFirst());
    QString name = chosen.fileName();
    // dot > 0 keeps a name that only starts with a dot: "plan.csv" becomes "plan.xls", "plan"
    // becomes "plan.xls", ".orders" becomes ".orders.xls".
    if (const qsizetype dot = name.lastIndexOf(u'.'); dot > 0)
        name.truncate(dot);
    const QString path = chosen.dir().filePath(name + QStringLiteral(".xls"));

    // Without the hook the grid is empty and only an empty caption row is written.
    const DisplayedGrid grid = m_hooks.displayedGrid ? m_hooks.displayedGrid() : DisplayedGrid{};
    workbook::XlsWriter writer(QStringLiteral("Sheet1"));
    bool ok = writer.addRow(QVariantList(grid.captions.cbegin(), grid.captions.cend()));
    // Writing stops at the first refused row, and writer.error() then gives the reason.
    for (qsizetype r = 0; ok && r < grid.rows.size(); ++r) {
        // The row is copied, so blanking the pictures leaves the displayed grid's data untouched.
        QVariantList row = grid.rows[r];
        for (QVariant &value : row)
            if (value.typeId() == QMetaType::QByteArray)
                value = QVariant(); // a picture has no cell form: the cell stays empty
        ok = writer.addRow(row);
    }
    if (!ok || !writer.save(path))
        showError(QStringLiteral("导出失败：%1").arg(writer.error()));
}

void OrderBulkCommands::importOrders()
{
    QFileDialog dialog(m_parent, QStringLiteral("选择要导入的文件"));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilter(QStringLiteral("XLS文件 (*.xls *.xlsx)"));
    dialog.setDefaultSuffix(QStringLiteral("xls"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    const QString path = dialog.selectedFiles().constFirst();

    // Rotation pauses before the question is asked, so the board stands still for the whole
    // import.
    if (m_hooks.setRotation)
        m_hooks.setRotation(false);
    const bool deleteFirst =
        QMessageBox::information(m_parent, QString(), QStringLiteral("导入前是否删除现有记录？"),
                                 QMessageBox::Yes | QMessageBox::No, QMessageBox::No) == QMessageBox::Yes;

    // The whole sheet is read and checked before anything is sent; the delete and the inserts then go
    // in one transaction, so a failure leaves the orders as they were.
    workbook::ReadResult read = workbook::readWorkbook(path, importLimits());
    if (!read.ok()) {
        // A read failure goes through finishImport as an error at row 0, so rotation resumes and
        // the rows reload as on any other failure.
        finishImport(ImportOutcome{0, ImportError{0, read.error}});
        return;
    }
    setBusy(true);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    m_import = new OrderImport(
        m_session, std::move(read.sheet), deleteFirst,
        [this](const ImportOutcome &outcome) {
            // The member is cleared before the deferred delete and the outcome box.
            std::exchange(m_import, nullptr)->deleteLater();
            QApplication::restoreOverrideCursor();
            setBusy(false);
            finishImport(outcome);
        },
        this);
    // start() is called only after m_import is assigned, so the member is set before any outcome
    // can arrive.
    m_import->start();
}

void OrderBulkCommands::finishImport(const ImportOutcome &outcome)
{
    if (outcome.error)
        showError(importFailedText(*outcome.error));
    else
        QMessageBox::information(m_parent, boardApplicationTitle(),
                                 importSucceededText(outcome.importedRows));

    // Reloads after success and failure alike, so the editor and page always show the orders as
    // they now stand.
    afterChange();
    if (m_hooks.setRotation)
        m_hooks.setRotation(true);
}

} // namespace qlkb::board
