#pragma once
// User administration "用户管理(右键重置选中用户密码)": the users but the administrator in a grid with a
// navigator (insert, delete, edit, post, cancel, refresh); each posted change is written at once. The
// grid's right-click menu resets the selected user's password after asking. While a request of the grid is
// out, the navigator and the reset wait for it (disabled), and closing the dialog waits for its answer.

#include "board_core/user_table.h"

#include <QDialog>
#include <functional>

class QHBoxLayout;
class QMenu;
class QTableView;
class QToolButton;

namespace qlkb::board {

class FieldListDelegate;

QString resetPasswordQuestion(); // "重置密码为 qinglanyun ?"

class UserAdminDialog : public QDialog
{
    Q_OBJECT
public:
    enum class NavigatorButton { Insert, Delete, Edit, Post, Cancel, Refresh };

    // Reads the users and the field names; failures are shown like the grid's write errors.
    explicit UserAdminDialog(net::BoardSession &session, QWidget *parent = nullptr);

    // The reset question; a Yes/No message box by default (replaced in tests).
    void setQuestion(std::function<bool(const QString &)> ask) { m_ask = std::move(ask); }
    // Where errors go; the standard error box by default (replaced in tests).
    void setErrorSink(std::function<void(const QString &)> sink) { m_error = std::move(sink); }

    UserTable &users() { return m_users; }
    QTableView &grid() { return *m_grid; }
    QMenu &gridMenu() { return *m_gridMenu; }
    QToolButton &navigator(NavigatorButton button);
    const FieldListDelegate &fieldListEditor() const { return *m_fieldList; }

    // 重置密码 on the selected row.
    void resetSelectedPassword();

    // Closes the dialog; while a request is out, once its answer is handled.
    void reject() override;

private:
    void createNavigator(QHBoxLayout *bar);
    void insertUser();
    void deleteUser();
    void postEdit();
    void cancelEdit();
    void setBusy(bool busy);

    UserTable m_users;
    QTableView *m_grid;
    FieldListDelegate *m_fieldList;
    QMenu *m_gridMenu;
    QList<QToolButton *> m_navigator;
    std::function<bool(const QString &)> m_ask;
    std::function<void(const QString &)> m_error;
    bool m_closeWhenIdle = false;
};

} // namespace qlkb::board
