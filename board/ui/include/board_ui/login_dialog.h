#pragma once
// The server connection dialog "登录": asks for the data server's address, connects on 确定 and waits
// for the server's verdict (bounded by the connection's attempt time limit) without blocking the UI.

#include "board_core/board_connection.h"
#include "board_core/login_attempts.h"

#include <QDialog>
#include <functional>

class QLineEdit;
class QPushButton;
class QTimer;

namespace qlkb::board {

// The user settings that keep the address: organisation qinglanyun, application QLKBClient, key IP.
QString rememberedServerAddress();
void rememberServerAddress(const QString &address);

class LoginDialog : public QDialog
{
    Q_OBJECT
public:
    // exec() results besides Accepted (connected) and Rejected (closed without a connection).
    static constexpr int kQuitProgram = 2;

    explicit LoginDialog(BoardConnection &connection, QWidget *parent = nullptr);

    // Shows a warning; a message box by default (replaced in tests).
    void setWarningSink(std::function<void(const QString &)> sink) { m_warn = std::move(sink); }

    QLineEdit &addressEdit() { return *m_address; }
    QPushButton &okButton() { return *m_ok; }
    const LoginAttempts &attempts() const { return m_attempts; }

    // 确定: one connection attempt to the address as typed.
    void attempt();
    // 退出 and Esc: end the program; the address is not remembered.
    void quitProgram();

protected:
    void keyPressEvent(QKeyEvent *event) override;

public slots:
    // The close box: closes without a connection; the address is remembered.
    void reject() override;

private:
    void setUpControls();
    void layOutControls();
    void setUpAttemptGuard();
    void onOutcome(BoardConnection::Outcome outcome);

    BoardConnection &m_connection;
    LoginAttempts m_attempts;
    QLineEdit *m_address;
    QPushButton *m_ok;
    QPushButton *m_exit;
    QTimer *m_guard;
    bool m_waiting = false;
    std::function<void(const QString &)> m_warn;
};

} // namespace qlkb::board
