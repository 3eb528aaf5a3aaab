#pragma once
// The identity dialog "身份验证": user name and password. While it is open, a balloon at the name reminds
// of the initial administrator account, first 2 seconds after it opens and again every 2 seconds.

#include <QDialog>
#include <QTimer>

class QLineEdit;
class QPushButton;

namespace qlkb::board {

QString initialAccountHint(); // "初始管理帐户admin,密码864"

class IdentityDialog : public QDialog
{
    Q_OBJECT
public:
    static constexpr int kHintIntervalMs = 2000;
    static constexpr int kHintShownMs = 5000;

    explicit IdentityDialog(QWidget *parent = nullptr);

    QLineEdit &userEdit() { return *m_user; }
    QLineEdit &passwordEdit() { return *m_password; }
    const QTimer &hintTimer() const { return m_hintTimer; }
    // Times the balloon was shown since the dialog opened.
    int hintsShown() const { return m_hintsShown; }

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void showHint();

    QLineEdit *m_user;
    QLineEdit *m_password;
    QTimer m_hintTimer;
    int m_hintsShown = 0;
};

} // namespace qlkb::board
