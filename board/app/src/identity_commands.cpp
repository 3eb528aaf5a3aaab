/*
 * Handles the board window's identity commands: checking a user, changing the password and
 * administering users. The visibility of the commands follows the Identity object and is refreshed
 * on each of its change signals. Checks and password changes go to the server asynchronously
 * through UserAccounts. While one is outstanding its command is disabled and a second trigger
 * returns at once, and the callback frees the command before reporting the result in a message
 * box. Messages go through two sinks set in the constructor, one for information and one for
 * errors.
 */
#include "board_app/identity_commands.h"

#include "board_ui/board_window.h"
#include "board_ui/identity_dialog.h"
#include "board_ui/password_dialog.h"
#include "board_ui/user_admin_dialog.h"

#include <QAction>
#include <QLineEdit>
#include <QMessageBox>

namespace qlkb::board {

IdentityCommands::IdentityCommands(net::BoardSession &session, BoardWindow &window, QObject *parent)
    : QObject(parent), m_session(session), m_window(window)
{
    // The sinks are members so they can be handed on, as the error sink is to the user
    // administration dialog.
    m_inform = [this](const QString &text) {
        QMessageBox::information(&m_window, boardApplicationTitle(), text);
    };
    m_error = [this](const QString &text) {
        QMessageBox::critical(&m_window, boardApplicationTitle(), text);
    };
    connect(&m_identity, &Identity::changed, this, &IdentityCommands::showMenuState);
    connect(&window.command(BoardCommand::Identify), &QAction::triggered, this, &IdentityCommands::identify);
    connect(&window.command(BoardCommand::ChangePassword), &QAction::triggered, this,
            &IdentityCommands::changePassword);
    connect(&window.command(BoardCommand::ManageUsers), &QAction::triggered, this,
            &IdentityCommands::administerUsers);
}

void IdentityCommands::showMenuState()
{
    // Edit and password change share one flag; user management and the marquee command share the
    // other.
    const IdentityMenuState state = identityMenuState(m_identity);
    m_window.command(BoardCommand::Identify).setText(state.identifyCaption);
    m_window.command(BoardCommand::Edit).setVisible(state.editAndChangePassword);
    m_window.command(BoardCommand::ChangePassword).setVisible(state.editAndChangePassword);
    m_window.command(BoardCommand::ManageUsers).setVisible(state.administration);
    m_window.command(BoardCommand::Marquee).setVisible(state.administration);
}

void IdentityCommands::setCheckOut(bool out)
{
    // The flag guards identify() against a second check, and the disabled command shows that a
    // check is waiting.
    m_checkOut = out;
    m_window.command(BoardCommand::Identify).setEnabled(!out);
}

void IdentityCommands::setChangeOut(bool out)
{
    m_changeOut = out;
    m_window.command(BoardCommand::ChangePassword).setEnabled(!out);
}

void IdentityCommands::identify()
{
    if (m_checkOut)
        return;
    IdentityDialog dialog(&m_window);
    if (dialog.exec() != QDialog::Accepted)
        return;
    // Marked before the request so that a trigger during the wait is ignored; the callback clears
    // it first, so even a failed check frees the command.
    setCheckOut(true);
    board::identify(m_identity, UserAccounts(m_session), dialog.userEdit().text(),
                    dialog.passwordEdit().text(), [this](const IdentityCheckResult &result) {
                        setCheckOut(false);
                        // ok false means the check itself could not be done and its error is
                        // shown; ok with passed false means the name or password did not match.
                        if (!result.ok)
                            m_error(result.error);
                        else
                            m_inform(result.passed ? QStringLiteral("已验证！")
                                                   : QStringLiteral("验证失败！"));
                    });
}

void IdentityCommands::changePassword()
{
    // Without an identified user, or with a change still waiting, nothing opens.
    if (!m_identity.identified() || m_changeOut)
        return;
    PasswordDialog dialog(&m_window);
    // Entries that do not agree end silently, with no request sent.
    if (dialog.exec() != QDialog::Accepted || !dialog.entriesAgree())
        return;
    setChangeOut(true);
    // The name is captured now, since the identity may change before the answer; it names the user
    // when the server reports that nothing was changed.
    const QString userName = m_identity.currentUserName();
    UserAccounts(m_session).setPassword(
        m_identity.currentUserId(), dialog.passwordEdit().text(), this,
        [this, userName](const PasswordChangeResult &result) {
            setChangeOut(false);
            if (!result.ok)
                m_error(result.error);
            else if (result.changed)
                m_inform(QStringLiteral("密码已修改！"));
            else
                m_error(QStringLiteral("密码未修改：用户 %1 已不存在").arg(userName));
        });
}

void IdentityCommands::administerUsers()
{
    // For anyone but an administrator the command does nothing.
    if (!m_identity.isAdministrator())
        return;
    UserAdminDialog dialog(m_session, &m_window);
    dialog.setErrorSink(m_error);
    dialog.exec();
}

} // namespace qlkb::board
