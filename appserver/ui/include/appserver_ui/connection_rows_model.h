#pragma once

#include <QAbstractListModel>
#include <QList>

#include <cstdint>

namespace qlkb::appserver {

// The rows of the connection list: one text per TCP connection, each row carrying its connection id
// (role kConnectionIdRole). UI thread.
class ConnectionRowsModel : public QAbstractListModel
{
    Q_OBJECT
public:
    static constexpr int kConnectionIdRole = Qt::UserRole + 1;

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

    void append(std::uint64_t connectionId, const QString &text);
    // Deletes the row carrying the connection; false when there is none.
    bool removeConnection(std::uint64_t connectionId);
    // The row carrying the connection, -1 when there is none.
    int rowOf(std::uint64_t connectionId) const;
    std::uint64_t connectionAt(int row) const { return m_rows.at(row).connectionId; }
    QString textAt(int row) const { return m_rows.at(row).text; }

private:
    struct Row
    {
        std::uint64_t connectionId;
        QString text;
    };
    QList<Row> m_rows;
};

} // namespace qlkb::appserver
