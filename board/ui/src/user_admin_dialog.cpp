/*
 * A fixed-size dialog for managing users. It offers a single-selection table over a UserTable
 * model, a row of navigator buttons for add, delete, edit, save, cancel and refresh, and a
 * right-click menu that resets the current user's password after a confirmation. Model work runs
 * asynchronously: busyChanged disables the buttons and menu while it runs, writeFailed shows an
 * error box, and a close asked for while busy waits until the model is idle. Construction loads
 * field names first and then reloads rows; the names go to the delegate of the field-list column.
 */
#include "board_ui/user_admin_dialog.h"

#include "board_ui/field_list_delegate.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QMessageBox>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

namespace qlkb::board {

QString resetPasswordQuestion()
{
    return QStringLiteral("重置密码为 qinglanyun ?");
}

UserAdminDialog::UserAdminDialog(net::BoardSession &session, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                          Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint),
      m_users(session), m_grid(new QTableView(this)), m_fieldList(new FieldListDelegate(this)),
      m_gridMenu(new QMenu(this))
{
    setWindowTitle(QStringLiteral("用户管理(右键重置选中用户密码)"));
    // Confirmation and error display are held as callables. resetSelectedPassword and the
    // writeFailed handler both go through them instead of opening message boxes directly.
    m_ask = [this](const QString &question) {
        return QMessageBox::question(this, QStringLiteral("提示"), question,
                                     QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
    };
    m_error = [this](const QString &text) { QMessageBox::critical(this, windowTitle(), text); };
    connect(&m_users, &UserTable::writeFailed, this, [this](const QString &text) { m_error(text); });
    connect(&m_users, &UserTable::busyChanged, this, &UserAdminDialog::setBusy);

    auto *layout = new QVBoxLayout(this);
    auto *bar = new QHBoxLayout;
    createNavigator(bar);
    layout->addLayout(bar);
    layout->addWidget(m_grid);

    m_grid->setModel(&m_users);
    // Only the field-list column is edited through FieldListDelegate; the other columns use the
    // view's default editors.
    m_grid->setItemDelegateForColumn(UserTable::FieldListColumn, m_fieldList);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_grid->verticalHeader()->hide();
    m_grid->setColumnWidth(UserTable::IdColumn, 45);
    m_grid->setColumnWidth(UserTable::NameColumn, 70);
    m_grid->setColumnWidth(UserTable::FieldListColumn, 251);
    m_grid->horizontalHeader()->setStretchLastSection(true);
    m_grid->setMinimumSize(400, 300);
    m_grid->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_gridMenu->addAction(QStringLiteral("重置密码")), &QAction::triggered, this,
            &UserAdminDialog::resetSelectedPassword);
    connect(m_grid, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &at) { m_gridMenu->popup(m_grid->viewport()->mapToGlobal(at)); });
    // With SetFixedSize the dialog takes the layout's size hint and cannot be resized, which is
    // why the grid is given a minimum size.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // Rows are reloaded even when loading the field names fails; the delegate then simply gets no
    // names.
    m_users.loadFieldNames([this](bool ok) {
        if (ok)
            m_fieldList->setFieldNames(m_users.fieldNames());
        m_users.reload();
    });
}

void UserAdminDialog::setBusy(bool busy)
{
    for (QToolButton *button : std::as_const(m_navigator))
        button->setEnabled(!busy);
    for (QAction *action : m_gridMenu->actions())
        action->setEnabled(!busy);
    // Completes a close that reject() deferred, once the model reports it is no longer busy.
    if (!busy && m_closeWhenIdle)
        QDialog::reject();
}

void UserAdminDialog::reject()
{
    // While a request runs, this only records the wish to close. setBusy(false) later performs it.
    m_closeWhenIdle = m_users.busy();
    if (!m_closeWhenIdle)
        QDialog::reject();
}

void UserAdminDialog::createNavigator(QHBoxLayout *bar)
{
    // m_navigator is filled in this order and indexed by int(NavigatorButton), so this order and
    // that enum's values have to agree.
    const struct
    {
        const char *text;
        void (UserAdminDialog::*act)();
    } buttons[] = {
        {"新增", &UserAdminDialog::insertUser}, {"删除", &UserAdminDialog::deleteUser}, {"编辑", nullptr},
        {"保存", &UserAdminDialog::postEdit},   {"取消", &UserAdminDialog::cancelEdit}, {"刷新", nullptr},
    };
    for (const auto &b : buttons) {
        auto *button = new QToolButton(this);
        button->setText(QString::fromUtf8(b.text));
        // The buttons take no focus: an open editor keeps it until 保存 or 取消 acts on it.
        button->setFocusPolicy(Qt::NoFocus);
        // Edit and Refresh have no member to call; they are wired to lambdas below.
        if (b.act)
            connect(button, &QToolButton::clicked, this, b.act);
        m_navigator << button;
        bar->addWidget(button);
    }
    connect(m_navigator[int(NavigatorButton::Edit)], &QToolButton::clicked, this, [this] {
        QModelIndex at = m_grid->currentIndex();
        // A current cell in the id column starts editing the name in that row instead.
        if (at.isValid() && at.column() == UserTable::IdColumn)
            at = at.siblingAtColumn(UserTable::NameColumn);
        if (at.isValid())
            m_grid->edit(at);
    });
    connect(m_navigator[int(NavigatorButton::Refresh)], &QToolButton::clicked, this,
            [this] { m_users.reload(); });
    bar->addStretch();
}

QToolButton &UserAdminDialog::navigator(NavigatorButton button)
{
    return *m_navigator[int(button)];
}

void UserAdminDialog::insertUser()
{
    m_users.addUser([this](bool ok) {
        // The new user is taken to be the last row. With no rows, or when adding failed, nothing
        // is selected or edited.
        if (!ok || m_users.rowCount() == 0)
            return;
        const QModelIndex name = m_users.index(m_users.rowCount() - 1, UserTable::NameColumn);
        m_grid->setCurrentIndex(name);
        m_grid->edit(name);
    });
}

void UserAdminDialog::deleteUser()
{
    const QModelIndex at = m_grid->currentIndex();
    // With no current cell nothing is removed.
    if (at.isValid())
        m_users.removeUser(at.row());
}

// An open editor gives its value to the grid when it loses the focus.
void UserAdminDialog::postEdit()
{
    // Moving focus to the grid makes an open editor commit its value. With no editor open, it only
    // focuses the grid.
    m_grid->setFocus();
}

// Esc in an open editor drops what was typed.
void UserAdminDialog::cancelEdit()
{
    QWidget *editor = QApplication::focusWidget();
    // Acts only on a focused widget inside the grid other than the grid itself, which is an open
    // cell editor.
    if (!editor || editor == m_grid || !m_grid->isAncestorOf(editor))
        return;
    // A synthetic Escape press, delivered synchronously to the editor, makes the view close it
    // without committing.
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(editor, &escape);
}

void UserAdminDialog::resetSelectedPassword()
{
    const QModelIndex at = m_grid->currentIndex();
    // Asks for confirmation only when there is a current row. Answering No leaves the password
    // unchanged.
    if (!at.isValid() || !m_ask(resetPasswordQuestion()))
        return;
    m_users.resetPassword(at.row());
}

} // namespace qlkb::board
