#pragma once
// The OK/Cancel bar of the board's small dialogs: "确定" accepts, "取消" rejects.

class QDialog;
class QDialogButtonBox;

namespace qlkb::board {

QDialogButtonBox *okCancelButtons(QDialog *dialog);

} // namespace qlkb::board
