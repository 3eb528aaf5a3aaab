#pragma once
// The users of user administration: the rows of qx but the administrator's, as a table of 编号, 用户 and
// 字段列表. Each change is written to qx at once, the row addressed by its id, every value a parameter of
// the statement. A write the server refuses leaves the table as it was and is told by writeFailed.
//
// Thread: the thread that owns the session (the UI thread); requests wait for their answers.

#include "net/board_session.h"

#include <QAbstractTableModel>
#include <QList>
#include <QStringList>

namespace qlkb::board {

class UserTable : public QAbstractTableModel
{
    Q_OBJECT
public:
    enum Column { IdColumn, NameColumn, FieldListColumn, ColumnCount };

    explicit UserTable(net::BoardSession &session, QObject *parent = nullptr, int timeoutMs = 30000);

    // Reads the users again. False (and writeFailed) when the server refuses.
    bool reload();
    // The field names offered for 字段列表, in the order of FieldSet as the server returns them.
    bool loadFieldNames();
    const QStringList &fieldNames() const { return m_fieldNames; }

    qint64 userId(int row) const { return m_users.value(row).id; }
    // A new user without name, password or fields; its row is the last one after the reload.
    bool addUser();
    bool removeUser(int row);
    // Sets the user's password to the default one.
    bool resetPassword(int row);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    // Writes 用户 or 字段列表 of the row at once.
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;

signals:
    void writeFailed(const QString &error);

private:
    struct User
    {
        qint64 id = 0;
        QString name;
        QString fieldList;
    };

    // Runs a statement; false (and writeFailed) when it fails.
    bool run(bool select, const QString &sql, const wire::ParamList &params, net::Reply *reply = nullptr);

    net::BoardSession &m_session;
    int m_timeoutMs;
    QList<User> m_users;
    QStringList m_fieldNames;
};

} // namespace qlkb::board
