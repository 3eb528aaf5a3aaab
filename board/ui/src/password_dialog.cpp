/*
 * Builds a fixed-size dialog with two password entries and OK/Cancel buttons; entriesAgree reports
 * whether both entries hold the same text.
 */
#include "board_ui/password_dialog.h"

#include "board_ui/dialog_parts.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QVBoxLayout>

namespace qlkb::board {

PasswordDialog::PasswordDialog(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                          Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      m_password(new QLineEdit(this)), m_repetition(new QLineEdit(this))
{
    setWindowTitle(QStringLiteral("修改密码"));
    makePasswordEntry(*m_password);
    makePasswordEntry(*m_repetition);
    m_password->setMinimumWidth(160);
    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("密码："), m_password);
    form->addRow(QStringLiteral("重复密码："), m_repetition);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(okCancelButtons(this));
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

bool PasswordDialog::entriesAgree() const
{
    // Two empty entries also agree.
    return m_password->text() == m_repetition->text();
}

void PasswordDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Both fields are cleared on every show, so text typed earlier does not reappear when the
    // dialog is reused.
    m_password->clear();
    m_repetition->clear();
    m_password->setFocus();
}

} // namespace qlkb::board
