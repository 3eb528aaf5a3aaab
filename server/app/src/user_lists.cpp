#include "server_app/user_lists.h"

#include "server_core/LogText.h"

#include <QHostAddress>

#include <array>

namespace qlkb::server {

namespace {

constexpr std::array userColumns = {"IPAddress", "Username", "ConnectedSince", "ApplicationName", "Version"};
constexpr std::array historyColumns = {"IPAddress",  "Username",        "Connect",
                                       "Disconnect", "ApplicationName", "Version"};

QVariant header(const auto &columns, int section, Qt::Orientation orientation, int role)
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 ||
        section >= static_cast<int>(columns.size()))
        return {};
    return QString::fromLatin1(columns[static_cast<std::size_t>(section)]);
}

QString timeOfDay(const QDateTime &time)
{
    return time.toString(QStringLiteral("hh:mm:ss"));
}

// An IPv4 client reached over a dual-stack socket is shown in its IPv4 form.
QString plainAddress(const QString &address)
{
    bool isV4 = false;
    const quint32 v4 = QHostAddress(address).toIPv4Address(&isV4);
    return isV4 ? QHostAddress(v4).toString() : address;
}

} // namespace

int ConnectedUsersModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(users_.size());
}

int ConnectedUsersModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(userColumns.size());
}

QVariant ConnectedUsersModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || role != Qt::DisplayRole || index.row() >= users_.size())
        return {};
    const ConnectedUser &user = users_.at(index.row());
    switch (index.column()) {
    case 0:
        return user.ipAddress;
    case 1:
        return user.userName;
    case 2:
        return serverTimeText(user.connectedSince);
    case 3:
        return user.applicationName;
    case 4:
        return user.version;
    default:
        return {};
    }
}

QVariant ConnectedUsersModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    return header(userColumns, section, orientation, role);
}

int ConnectedUsersModel::rowOf(quint64 handle) const
{
    for (qsizetype i = 0; i < users_.size(); ++i)
        if (users_.at(i).handle == handle)
            return static_cast<int>(i);
    return -1;
}

void ConnectedUsersModel::append(ConnectedUser user)
{
    const int row = rowCount();
    beginInsertRows({}, row, row);
    users_.append(std::move(user));
    endInsertRows();
}

void ConnectedUsersModel::update(int row, const QString &userName, const QString &applicationName,
                                 const QString &version)
{
    ConnectedUser &user = users_[row];
    user.userName = userName.left(userNameSize);
    user.applicationName = applicationName.left(applicationNameSize);
    user.version = version.left(versionSize);
    emit dataChanged(index(row, 0), index(row, columnCount() - 1));
}

ConnectedUser ConnectedUsersModel::take(int row)
{
    beginRemoveRows({}, row, row);
    ConnectedUser user = users_.takeAt(row);
    endRemoveRows();
    return user;
}

int ConnectionHistoryModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int ConnectionHistoryModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(historyColumns.size());
}

QVariant ConnectionHistoryModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || role != Qt::DisplayRole || index.row() >= rowCount())
        return {};
    const PastConnection &row = rows_[static_cast<std::size_t>(index.row())];
    switch (index.column()) {
    case 0:
        return row.ipAddress;
    case 1:
        return row.userName;
    case 2:
        return timeOfDay(row.connect);
    case 3:
        return timeOfDay(row.disconnect);
    case 4:
        return row.applicationName;
    case 5:
        return row.version;
    default:
        return {};
    }
}

QVariant ConnectionHistoryModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    return header(historyColumns, section, orientation, role);
}

void ConnectionHistoryModel::append(PastConnection row)
{
    if (rowCount() >= capacity) {
        beginRemoveRows({}, 0, 0);
        rows_.pop_front();
        endRemoveRows();
    }
    const int at = rowCount();
    beginInsertRows({}, at, at);
    rows_.push_back(std::move(row));
    endInsertRows();
}

UserListManager::UserListManager(QObject *parent) : QObject(parent) {}

void UserListManager::clientConnected(quint64 handle, const QString &address, quint16 port)
{
    const QString shown = plainAddress(address);
    users_.append(ConnectedUser{
        handle, shown + u':' + QString::number(port), {}, QDateTime::currentDateTime(), {}, {}});
    emit onlineCountChanged(onlineCount());
}

void UserListManager::clientLoggedIn(quint64 handle, const QString &userName, const QString &applicationName,
                                     const QString &version)
{
    const int row = users_.rowOf(handle);
    if (row < 0) {
        emit logLine(QStringLiteral("Could not find socket handle: ") + QString::number(handle));
        return;
    }
    users_.update(row, userName, applicationName, version);
}

void UserListManager::clientDisconnected(quint64 handle)
{
    const int row = users_.rowOf(handle);
    if (row < 0) {
        emit logLine(QStringLiteral("Could not find socket handle: ") + QString::number(handle));
        return;
    }
    ConnectedUser user = users_.take(row);
    history_.append(PastConnection{user.ipAddress, user.userName, user.connectedSince,
                                   QDateTime::currentDateTime(), user.applicationName, user.version});
    emit onlineCountChanged(onlineCount());
}

} // namespace qlkb::server
