#pragma once
// The users of user administration: the rows of qx but the administrator's, as a table of 编号, 用户 and
// 字段列表. Each change is written to qx at once, the row addressed by its id, every value a parameter of
// the statement. A write the server refuses leaves the table as it was and is told by writeFailed.
//
// Nothing waits: one request is out at a time (TableRequests). While it is out the table is busy: it starts
// no other request and takes no edit (no cell is editable), and the calls that would start one return false.
// An edited value shows at once and is put back when its write fails.
//
// Thread: the thread that owns the session (the UI thread).

#include "board_core/table_requests.h"

#include <QAbstractTableModel>
#include <QList>
#include <QStringList>

#include <functional>
#include <optional>

namespace qlkb::board {

class UserTable : public QAbstractTableModel
{
    Q_OBJECT
public:
    enum Column { IdColumn, NameColumn, FieldListColumn, ColumnCount };

    // Whether the request succeeded; a failure was told by writeFailed just before.
    using Done = std::function<void(bool ok)>;

    explicit UserTable(net::BoardSession &session, QObject *parent = nullptr);

    bool busy() const { return m_requests.busy(); }

    // Each of these starts its request and returns true; false, and nothing done, while busy or for a row
    // that is not there. `done` follows the answer.
    // Reads the users again.
    bool reload(Done done = {});
    // The field names offered for 字段列表, in the order of FieldSet as the server returns them.
    bool loadFieldNames(Done done = {});
    // A new user without name, password or fields, then the users again: its row is the last one.
    bool addUser(Done done = {});
    bool removeUser(int row, Done done = {});
    // Sets the user's password to the default one.
    bool resetPassword(int row, Done done = {});

    const QStringList &fieldNames() const { return m_fieldNames; }
    qint64 userId(int row) const { return m_users.value(row).id; }

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    // Starts writing 用户 or 字段列表 of the row; the value shows until the answer (the stored one again
    // when the write fails).
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;

signals:
    void writeFailed(const QString &error);
    // A request went out while none was, or the last one's answer is handled.
    void busyChanged(bool busy);

private:
    struct User
    {
        qint64 id = 0;
        QString name;
        QString fieldList;
    };

    // A written cell whose answer is still to come.
    struct PendingEdit
    {
        int row = 0;
        int column = 0;
        QString value;
    };

    // Sends a statement whose rows, when it succeeds, go to `use`; then `done`. A failure goes to
    // writeFailed, then `done`.
    bool run(bool select, const QString &sql, const wire::ParamList &params,
             std::function<void(const net::Reply &)> use, Done done);
    void applyUsers(const net::ResultSet &rows);

    TableRequests m_requests;
    QList<User> m_users;
    std::optional<PendingEdit> m_pending;
    QStringList m_fieldNames;
};

} // namespace qlkb::board
