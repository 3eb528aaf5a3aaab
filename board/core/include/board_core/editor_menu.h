#pragma once
// What the order editor hands to its administrator commands: the command picked from the grid's context
// menu, and the grid as the user sees it (for the export).

#include <QList>
#include <QStringList>
#include <QVariant>

namespace qlkb::board {

// The items of the editor's context menu (shown to the administrator only).
enum class EditorMenuCommand {
    Export,         // 导出
    DeleteFinished, // 删除 / 删除已完成
    DeleteDueToday, // 删除 / 删除今日到期
    DeleteOverdue,  // 删除 / 删除已过期
    Import,         // 导入
    ClearPictures,  // 清空图片
};

// The editor grid as displayed: its visible columns in their order, with every row (not only those on
// screen). Values keep their kind: null QVariant, qint64, double, bool, QString, QDate, QDateTime, and
// QByteArray for a picture.
struct DisplayedGrid
{
    QStringList captions;   // the column headers
    QStringList fieldNames; // the field each column is bound to
    QList<QVariantList> rows;
};

} // namespace qlkb::board
