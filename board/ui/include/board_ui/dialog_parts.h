#pragma once
// Pieces of the board's small dialogs.

class QDialog;
class QDialogButtonBox;
class QLineEdit;

namespace qlkb::board {

// The OK/Cancel bar: "确定" accepts, "取消" rejects.
QDialogButtonBox *okCancelButtons(QDialog *dialog);
// Makes the edit a password entry that shows "*" for each character.
void makePasswordEntry(QLineEdit &edit);

} // namespace qlkb::board
