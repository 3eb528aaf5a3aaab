/*
 * Table model of the qx user rows, minus the administrator, for editing names and field lists.
 * Every statement goes through one TableRequests, so at most one is out, and while it is, edits
 * and new requests are refused. run wraps each answer: a failure raises writeFailed, a success
 * goes to a use callback, and done gets the outcome either way. An edited cell shows the typed
 * value at once as a pending edit, which is committed or dropped when its answer comes.
 */
#include "board_core/user_table.h"

#include "board_core/identity.h"
#include "board_core/identity_codec.h"

namespace qlkb::board {

UserTable::UserTable(net::BoardSession &session, QObject *parent)
    : QAbstractTableModel(parent), m_requests(session)
{
    // The request state is passed on unchanged.
    connect(&m_requests, &TableRequests::busyChanged, this, &UserTable::busyChanged);
}

bool UserTable::run(bool select, const QString &sql, const wire::ParamList &params,
                    std::function<void(const net::Reply &)> use, Done done)
{
    // use runs only on success; done runs on either outcome with reply.ok.
    net::ReplyHandler handle = [this, use = std::move(use), done = std::move(done)](const net::Reply &reply) {
        if (!reply.ok)
            emit writeFailed(reply.error);
        else if (use)
            use(reply);
        if (done)
            done(reply.ok);
    };
    // Returns false, without calling done, when another request is out.
    return select ? m_requests.select(sql, params, std::move(handle))
                  : m_requests.execute(sql, params, std::move(handle));
}

bool UserTable::reload(Done done)
{
    return run(
        true, QStringLiteral("SELECT * From qx"), {},
        [this](const net::Reply &reply) { applyUsers(reply.result); }, std::move(done));
}

// Replaces all rows at once; the administrator row is dropped, so model rows don't match table
// rows one for one.
void UserTable::applyUsers(const net::ResultSet &rows)
{
    QList<User> users;
    for (int row = 0; row < rows.rows.size(); ++row) {
        User user{rows.value(row, QStringLiteral("id")).toInteger(),
                  rows.value(row, QStringLiteral("用户")).toString(),
                  rows.value(row, QStringLiteral("字段列表")).toString()};
        if (user.name != kAdministratorName)
            users << user;
    }
    beginResetModel();
    m_users = std::move(users);
    endResetModel();
}

bool UserTable::loadFieldNames(Done done)
{
    return run(
        true, QStringLiteral("select field_name from fieldset;"), {},
        [this](const net::Reply &reply) {
            // The list is cleared only on a successful answer; a failed one keeps the old names.
            m_fieldNames.clear();
            for (int row = 0; row < reply.result.rows.size(); ++row)
                m_fieldNames << reply.result.value(row, QStringLiteral("field_name")).toString();
        },
        std::move(done));
}

// done is copied into the handler because it is passed on to reload; it gets false if the insert
// fails or the reload can't be sent, and otherwise reload calls it.
bool UserTable::addUser(Done done)
{
    // The name stays null until it is typed: a row named "" would let an empty name pass the check.
    return run(false, QStringLiteral("insert into qx (用户, 密码, 字段列表) values (null, null, null)"), {},
               nullptr, [this, done](bool ok) {
                   // Inside the answer nothing is out, so the reload goes.
                   if ((!ok || !reload(done)) && done)
                       done(false);
               });
}

bool UserTable::removeUser(int row, Done done)
{
    // An out-of-range row sends nothing and returns false without calling done.
    if (row < 0 || row >= m_users.size())
        return false;
    // The rows stay as they are while the request is out.
    return run(
        false, QStringLiteral("delete from qx where id=:id"),
        {wire::integerParameter(QStringLiteral("id"), m_users[row].id)},
        [this, row](const net::Reply &) {
            // row was captured when the request went out; the row is removed only on success.
            beginRemoveRows({}, row, row);
            m_users.removeAt(row);
            endRemoveRows();
        },
        std::move(done));
}

bool UserTable::resetPassword(int row, Done done)
{
    if (row < 0 || row >= m_users.size())
        return false;
    // Sets the password to the encoded default password.
    return run(false, QStringLiteral("update qx set 密码=:password where id=:id"),
               {wire::textParameter(QStringLiteral("password"),
                                    encodePassword(QString::fromUtf16(kDefaultPassword))),
                wire::integerParameter(QStringLiteral("id"), m_users[row].id)},
               nullptr, std::move(done));
}

int UserTable::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_users.size());
}

int UserTable::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant UserTable::data(const QModelIndex &index, int role) const
{
    // Only the display and edit roles return data; rows past the list give none.
    if (!index.isValid() || index.row() >= m_users.size() ||
        (role != Qt::DisplayRole && role != Qt::EditRole))
        return {};
    // While an edit is out, its cell shows the typed value instead of the stored one.
    if (m_pending && m_pending->row == index.row() && m_pending->column == index.column())
        return m_pending->value;
    const User &user = m_users[index.row()];
    switch (index.column()) {
    case IdColumn:
        return user.id;
    case NameColumn:
        return user.name;
    case FieldListColumn:
        return user.fieldList;
    default:
        return {};
    }
}

QVariant UserTable::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    switch (section) {
    case IdColumn:
        return QStringLiteral("编号");
    case NameColumn:
        return QStringLiteral("用户");
    case FieldListColumn:
        return QStringLiteral("字段列表");
    default:
        return {};
    }
}

Qt::ItemFlags UserTable::flags(const QModelIndex &index) const
{
    Qt::ItemFlags flags = QAbstractTableModel::flags(index);
    // Name and field list become editable only while no request is out.
    if (!busy() && (index.column() == NameColumn || index.column() == FieldListColumn))
        flags |= Qt::ItemIsEditable;
    return flags;
}

bool UserTable::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (role != Qt::EditRole || !index.isValid() || index.row() >= m_users.size() || busy())
        return false;
    const QString text = value.toString();
    QString sql;
    if (index.column() == NameColumn)
        sql = QStringLiteral("update qx set 用户=:value where id=:id");
    else if (index.column() == FieldListColumn)
        sql = QStringLiteral("update qx set 字段列表=:value where id=:id");
    else
        return false;
    // An emptied name is stored as null, like the name of a new user.
    wire::Param param = wire::textParameter(QStringLiteral("value"), text);
    if (index.column() == NameColumn && text.isEmpty())
        param.value = wire::Value::null();
    // Set before sending, so that data() shows the typed value and the answer handler finds it.
    m_pending = PendingEdit{index.row(), index.column(), text};
    const bool sent = m_requests.execute(
        sql, {param, wire::integerParameter(QStringLiteral("id"), m_users[index.row()].id)},
        [this](const net::Reply &reply) {
            // Cleared before dataChanged, so the cell then reads the stored value: the new one on
            // success, the old one on failure.
            const PendingEdit edit = *std::exchange(m_pending, std::nullopt);
            if (reply.ok)
                (edit.column == NameColumn ? m_users[edit.row].name : m_users[edit.row].fieldList) =
                    edit.value;
            const QModelIndex cell = this->index(edit.row, edit.column);
            emit dataChanged(cell, cell, {Qt::DisplayRole, Qt::EditRole});
            if (!reply.ok)
                emit writeFailed(reply.error);
        });
    // Not sent: the pending value is dropped and the edit refused.
    if (!sent) {
        m_pending.reset();
        return false;
    }
    // Views show the pending value at once.
    emit dataChanged(index, index, {Qt::DisplayRole, Qt::EditRole});
    return true;
}

} // namespace qlkb::board
