/*
 * An item delegate that edits a cell holding an encoded list of field names through a list of
 * check boxes. createEditor fills the list from m_names with every row unticked. setEditorData
 * ticks the names found in the decoded cell text. setModelData encodes the ticked names back in
 * the list's order, which is the order of m_names.
 */
#include "board_ui/field_list_delegate.h"

#include "board_core/identity_codec.h"

#include <QListWidget>

namespace qlkb::board {

QWidget *FieldListDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &,
                                         const QModelIndex &) const
{
    auto *list = new QListWidget(parent);
    list->setObjectName(QStringLiteral("fieldCheckList"));
    for (const QString &name : m_names) {
        auto *item = new QListWidgetItem(name, list);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }
    // A click anywhere on a row ticks or unticks it, not only on its box.
    connect(list, &QListWidget::itemClicked, list, [](QListWidgetItem *item) {
        item->setCheckState(item->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
    });
    return list;
}

void FieldListDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    auto *list = static_cast<QListWidget *>(editor);
    // A name in the cell that is not in m_names gets no row, so it is dropped the next time the
    // editor saves.
    const QStringList ticked = decodeFieldList(index.data(Qt::EditRole).toString());
    for (int row = 0; row < list->count(); ++row)
        list->item(row)->setCheckState(ticked.contains(list->item(row)->text()) ? Qt::Checked
                                                                                : Qt::Unchecked);
}

void FieldListDelegate::setModelData(QWidget *editor, QAbstractItemModel *model,
                                     const QModelIndex &index) const
{
    const auto *list = static_cast<const QListWidget *>(editor);
    QStringList ticked;
    for (int row = 0; row < list->count(); ++row)
        if (list->item(row)->checkState() == Qt::Checked)
            ticked << list->item(row)->text();
    const QString text = encodeFieldList(ticked);
    // setData is called only when the encoded text differs, so ticking and then unticking the same
    // row sends nothing to the model.
    if (text != index.data(Qt::EditRole).toString())
        model->setData(index, text);
}

void FieldListDelegate::updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
                                             const QModelIndex &) const
{
    // The editor keeps the cell's left edge and width but takes kDropDownHeight as its height, so
    // it hangs below the row like a drop-down.
    editor->setGeometry(QRect(option.rect.topLeft(), QSize(option.rect.width(), kDropDownHeight)));
}

} // namespace qlkb::board
