#pragma once
// The editor of the 字段列表 column: a list dropped down from the cell with a check box per field name.
// It shows the names the cell's text holds ticked and stores the ticked names as check-list text, in the
// order of the list.

#include <QStringList>
#include <QStyledItemDelegate>

namespace qlkb::board {

class FieldListDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    static constexpr int kDropDownHeight = 200;

    explicit FieldListDelegate(QObject *parent = nullptr) : QStyledItemDelegate(parent) {}

    void setFieldNames(const QStringList &names) { m_names = names; }
    const QStringList &fieldNames() const { return m_names; }

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override;
    void updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
                              const QModelIndex &index) const override;

private:
    QStringList m_names;
};

} // namespace qlkb::board
