#pragma once
// The identity commands of the board menu: 验证身份, 修改密码 and 用户管理, and the menu state that the
// identity gives the board. Each command opens its dialog modally; Cancel ends it without any effect.
// While the request of 验证身份 or 修改密码 is out, its command is disabled; its message follows the
// answer. Thread: UI thread.

#include "board_core/identity.h"
#include "net/board_session.h"

#include <QObject>
#include <functional>

namespace qlkb::board {

class BoardWindow;

class IdentityCommands : public QObject
{
    Q_OBJECT
public:
    IdentityCommands(net::BoardSession &session, BoardWindow &window, QObject *parent = nullptr);

    const Identity &identity() const { return m_identity; }

    // Where the commands' messages go; message boxes on the board window by default (replaced in tests).
    void setInformationSink(std::function<void(const QString &)> sink) { m_inform = std::move(sink); }
    void setErrorSink(std::function<void(const QString &)> sink) { m_error = std::move(sink); }

    void identify();
    void changePassword();
    void administerUsers();

private:
    void showMenuState();
    // The command is disabled, and does nothing, while its request is out.
    void setCheckOut(bool out);
    void setChangeOut(bool out);

    net::BoardSession &m_session;
    BoardWindow &m_window;
    Identity m_identity;
    std::function<void(const QString &)> m_inform;
    std::function<void(const QString &)> m_error;
    bool m_checkOut = false;  // the identity check is out
    bool m_changeOut = false; // the password change is out
};

} // namespace qlkb::board
