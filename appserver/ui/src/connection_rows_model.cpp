/*
 * Flat list model of connection rows, each holding a connection id and its display text, in the
 * order they were appended. The display role gives the text and kConnectionIdRole gives the id.
 * append and removeConnection wrap each change in begin/end calls, so attached views and selection
 * models follow it.
 */
#include "appserver_ui/connection_rows_model.h"

namespace qlkb::appserver {

int ConnectionRowsModel::rowCount(const QModelIndex &parent) const
{
    // A valid parent has no children, which keeps the model flat.
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant ConnectionRowsModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const Row &row = m_rows.at(index.row());
    if (role == Qt::DisplayRole)
        return row.text;
    if (role == kConnectionIdRole)
        return QVariant::fromValue(row.connectionId);
    return {};
}

void ConnectionRowsModel::append(std::uint64_t connectionId, const QString &text)
{
    const int row = int(m_rows.size());
    beginInsertRows({}, row, row);
    m_rows.append({connectionId, text});
    endInsertRows();
}

bool ConnectionRowsModel::removeConnection(std::uint64_t connectionId)
{
    // Only the first row with the id is removed; an unknown id changes nothing and returns false.
    const int row = rowOf(connectionId);
    if (row < 0)
        return false;
    beginRemoveRows({}, row, row);
    m_rows.removeAt(row);
    endRemoveRows();
    return true;
}

int ConnectionRowsModel::rowOf(std::uint64_t connectionId) const
{
    for (int row = 0; row < m_rows.size(); ++row)
        if (m_rows.at(row).connectionId == connectionId)
            return row;
    return -1;
}

} // namespace qlkb::appserver
