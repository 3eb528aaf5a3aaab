#pragma once
// The password dialog "修改密码": the new password and its repetition.

#include <QDialog>

class QLineEdit;

namespace qlkb::board {

class PasswordDialog : public QDialog
{
    Q_OBJECT
public:
    explicit PasswordDialog(QWidget *parent = nullptr);

    QLineEdit &passwordEdit() { return *m_password; }
    QLineEdit &repetitionEdit() { return *m_repetition; }
    // Both entries are the same.
    bool entriesAgree() const;

protected:
    void showEvent(QShowEvent *event) override;

private:
    QLineEdit *m_password;
    QLineEdit *m_repetition;
};

} // namespace qlkb::board
