#include "board_core/user_table.h"

#include "board_core/identity.h"
#include "board_core/identity_codec.h"
#include "board_core/run_statement.h"

namespace qlkb::board {

UserTable::UserTable(net::BoardSession &session, QObject *parent, int timeoutMs)
    : QAbstractTableModel(parent), m_session(session), m_timeoutMs(timeoutMs)
{
}

bool UserTable::run(bool select, const QString &sql, const wire::ParamList &params, net::Reply *reply)
{
    return runStatement(m_session, m_timeoutMs, select, sql, params, reply,
                        [this](const QString &error) { emit writeFailed(error); });
}

bool UserTable::reload()
{
    net::Reply reply;
    if (!run(true, QStringLiteral("SELECT * From qx"), {}, &reply))
        return false;
    QList<User> users;
    for (int row = 0; row < reply.result.rows.size(); ++row) {
        User user{reply.result.value(row, QStringLiteral("id")).toInteger(),
                  reply.result.value(row, QStringLiteral("用户")).toString(),
                  reply.result.value(row, QStringLiteral("字段列表")).toString()};
        if (user.name != kAdministratorName)
            users << user;
    }
    beginResetModel();
    m_users = std::move(users);
    endResetModel();
    return true;
}

bool UserTable::loadFieldNames()
{
    net::Reply reply;
    if (!run(true, QStringLiteral("select field_name from fieldset;"), {}, &reply))
        return false;
    m_fieldNames.clear();
    for (int row = 0; row < reply.result.rows.size(); ++row)
        m_fieldNames << reply.result.value(row, QStringLiteral("field_name")).toString();
    return true;
}

bool UserTable::addUser()
{
    // The name stays null until it is typed: a row named "" would let an empty name pass the check.
    return run(false, QStringLiteral("insert into qx (用户, 密码, 字段列表) values (null, null, null)"),
               {}) &&
           reload();
}

bool UserTable::removeUser(int row)
{
    if (row < 0 || row >= m_users.size())
        return false;
    if (!run(false, QStringLiteral("delete from qx where id=:id"),
             {wire::integerParameter(QStringLiteral("id"), m_users[row].id)}))
        return false;
    beginRemoveRows({}, row, row);
    m_users.removeAt(row);
    endRemoveRows();
    return true;
}

bool UserTable::resetPassword(int row)
{
    if (row < 0 || row >= m_users.size())
        return false;
    return run(false, QStringLiteral("update qx set 密码=:password where id=:id"),
               {wire::textParameter(QStringLiteral("password"),
                                    encodePassword(QString::fromUtf16(kDefaultPassword))),
                wire::integerParameter(QStringLiteral("id"), m_users[row].id)});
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
    if (!index.isValid() || index.row() >= m_users.size() ||
        (role != Qt::DisplayRole && role != Qt::EditRole))
        return {};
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
    if (index.column() == NameColumn || index.column() == FieldListColumn)
        flags |= Qt::ItemIsEditable;
    return flags;
}

bool UserTable::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (role != Qt::EditRole || !index.isValid() || index.row() >= m_users.size())
        return false;
    User &user = m_users[index.row()];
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
    if (!run(false, sql, {param, wire::integerParameter(QStringLiteral("id"), user.id)}))
        return false;
    (index.column() == NameColumn ? user.name : user.fieldList) = text;
    emit dataChanged(index, index, {Qt::DisplayRole, Qt::EditRole});
    return true;
}

} // namespace qlkb::board
