/*
 * Shared dialog helpers: one builds an OK/Cancel button box with Chinese captions, wired to the
 * dialog's accept and reject; the other turns a line edit into a masked password entry.
 */
#include "board_ui/dialog_parts.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>

namespace qlkb::board {

QDialogButtonBox *okCancelButtons(QDialog *dialog)
{
    // The box is parented to the dialog, so the dialog deletes it, but the caller still has to
    // place it in a layout.
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("确定"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("取消"));
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    return buttons;
}

void makePasswordEntry(QLineEdit &edit)
{
    edit.setEchoMode(QLineEdit::Password);
    edit.setStyleSheet(QStringLiteral("lineedit-password-character: 42"));
}

} // namespace qlkb::board
