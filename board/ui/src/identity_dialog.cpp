/*
 * A fixed-size dialog that asks for a user name and password. Each time it is shown, it clears
 * both fields, focuses the name field and starts a timer. Every kHintIntervalMs, until the dialog
 * is hidden, the timer shows a hint tooltip under the name field.
 */
#include "board_ui/identity_dialog.h"

#include "board_ui/dialog_parts.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QToolTip>
#include <QVBoxLayout>

namespace qlkb::board {

QString initialAccountHint()
{
    return QStringLiteral("初始管理帐户admin,密码864");
}

IdentityDialog::IdentityDialog(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint), m_user(new QLineEdit(this)),
      m_password(new QLineEdit(this))
{
    setWindowTitle(QStringLiteral("身份验证"));
    makePasswordEntry(*m_password);
    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("用户名："), m_user);
    form->addRow(QStringLiteral("密码："), m_password);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(okCancelButtons(this));
    layout->setSizeConstraint(QLayout::SetFixedSize);
    m_user->setMinimumWidth(160);

    m_hintTimer.setInterval(kHintIntervalMs);
    connect(&m_hintTimer, &QTimer::timeout, this, &IdentityDialog::showHint);
}

void IdentityDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    m_user->clear();
    m_password->clear();
    m_user->setFocus();
    // The count restarts each time the dialog is shown; showHint only increments it.
    m_hintsShown = 0;
    m_hintTimer.start();
}

void IdentityDialog::hideEvent(QHideEvent *event)
{
    m_hintTimer.stop();
    QToolTip::hideText();
    QDialog::hideEvent(event);
}

void IdentityDialog::showHint()
{
    ++m_hintsShown;
    const QString text = QStringLiteral("<b>提示</b><br>") + initialAccountHint().toHtmlEscaped();
    // The tooltip is anchored at the middle of the name field's bottom edge and lasts
    // kHintShownMs. Its text is HTML, which is why the hint is escaped.
    QToolTip::showText(m_user->mapToGlobal(QPoint(m_user->width() / 2, m_user->height())), text, m_user, {},
                       kHintShownMs);
}

} // namespace qlkb::board
