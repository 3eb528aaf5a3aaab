/*
 * Keeps two Qt table models for the server window: the clients connected now, and a bounded list
 * of past connections. UserListManager receives socket events keyed by the socket handle: connect,
 * then an optional login, then disconnect. A connect appends a row. A login fills in that row's
 * name, program and version. A disconnect moves the row into the history, with the current time as
 * its end. Unknown handles are reported through the request-log callback and otherwise ignored,
 * and the online count is signalled after each connect and disconnect.
 */
#include "server_app/user_lists.h"

#include "server_core/log_text.h"

#include <QHostAddress>

#include <array>

namespace qlkb::server {

namespace {

// Column order here must match the case numbers in ConnectedUsersModel::data.
constexpr std::array kUserColumns = {"IPAddress", "Username", "ConnectedSince", "ApplicationName", "Version"};
// Six history columns, matching the cases in ConnectionHistoryModel::data.
constexpr std::array kHistoryColumns = {"IPAddress",  "Username",        "Connect",
                                        "Disconnect", "ApplicationName", "Version"};

// Shared header lookup for both models: only horizontal display-role requests in range get a name.
// For example, section 5 of the five user columns, or any vertical header, yields an empty
// QVariant.
QVariant header(const auto &columns, int section, Qt::Orientation orientation, int role)
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 ||
        section >= static_cast<int>(columns.size()))
        return {};
    return QString::fromLatin1(columns[static_cast<std::size_t>(section)]);
}

QString timeOfDay(const QDateTime &time)
{
    // Only the clock time is shown, so a connection at 14:03:07 on any day reads "14:03:07".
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
    // A flat list: only the invisible root has children.
    return parent.isValid() ? 0 : static_cast<int>(m_users.size());
}

int ConnectedUsersModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(kUserColumns.size());
}

QVariant ConnectedUsersModel::data(const QModelIndex &index, int role) const
{
    // Rows past the end and roles other than display give an empty QVariant.
    if (!index.isValid() || role != Qt::DisplayRole || index.row() >= m_users.size())
        return {};
    const ConnectedUser &user = m_users.at(index.row());
    switch (index.column()) {
    case 0:
        return user.ipAddress;
    case 1:
        return user.userName;
    case 2:
        // The connect time goes through serverTimeText, unlike the history, which shows only the
        // time of day.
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
    return header(kUserColumns, section, orientation, role);
}

int ConnectedUsersModel::rowOf(quint64 handle) const
{
    // Linear search that returns the first row with this handle, or -1 when no row has it. Callers
    // treat -1 as an unknown socket.
    for (qsizetype i = 0; i < m_users.size(); ++i)
        if (m_users.at(i).handle == handle)
            return static_cast<int>(i);
    return -1;
}

void ConnectedUsersModel::append(ConnectedUser user)
{
    const int row = rowCount();
    // New users always go at the end; the begin/end pair tells attached views about the row before
    // and after it exists.
    beginInsertRows({}, row, row);
    m_users.append(std::move(user));
    endInsertRows();
}

void ConnectedUsersModel::update(int row, const QString &userName, const QString &applicationName,
                                 const QString &version)
{
    // row must be a valid row, as returned by rowOf; it is not checked here.
    ConnectedUser &user = m_users[row];
    // Texts are cut to their size limits, e.g. a name longer than kUserNameSize keeps only its
    // first kUserNameSize characters.
    user.userName = userName.left(kUserNameSize);
    user.applicationName = applicationName.left(kApplicationNameSize);
    user.version = version.left(kVersionSize);
    // The whole row is reported changed, column 0 to the last, though the address and connect time
    // stay the same.
    emit dataChanged(index(row, 0), index(row, columnCount() - 1));
}

ConnectedUser ConnectedUsersModel::take(int row)
{
    beginRemoveRows({}, row, row);
    // The row is moved out and returned by value so the caller can copy it into the history.
    ConnectedUser user = m_users.takeAt(row);
    endRemoveRows();
    return user;
}

int ConnectionHistoryModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int ConnectionHistoryModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(kHistoryColumns.size());
}

QVariant ConnectionHistoryModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || role != Qt::DisplayRole || index.row() >= rowCount())
        return {};
    const PastConnection &row = m_rows[static_cast<std::size_t>(index.row())];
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
    return header(kHistoryColumns, section, orientation, role);
}

void ConnectionHistoryModel::append(PastConnection row)
{
    // At capacity the oldest row, row 0, is dropped first, so the list never grows past kCapacity.
    // The removal is signalled on its own, before the insert, so views stay in step.
    if (rowCount() >= kCapacity) {
        beginRemoveRows({}, 0, 0);
        m_rows.pop_front();
        endRemoveRows();
    }
    // Taken after any removal, so with a full list the new row lands at kCapacity - 1.
    const int at = rowCount();
    beginInsertRows({}, at, at);
    m_rows.push_back(std::move(row));
    endInsertRows();
}

UserListManager::UserListManager(RequestLog requestLog, QObject *parent)
    : QObject(parent), m_requestLog(std::move(requestLog))
{
}

void UserListManager::clientConnected(quint64 handle, const QString &address, quint16 port)
{
    const QString shown = plainAddress(address);
    m_users.append(ConnectedUser{
        handle, shown, port, shown + u':' + QString::number(port), {}, QDateTime::currentDateTime(), {}, {}});
    emit onlineCountChanged(onlineCount());
}

void UserListManager::clientLoggedIn(quint64 handle, const QString &userName, const QString &applicationName,
                                     const QString &version)
{
    const int row = m_users.rowOf(handle);
    // A handle with no row is logged through the request log and ignored.
    if (row < 0) {
        m_requestLog(QStringLiteral("Could not find socket handle: ") + QString::number(handle));
        return;
    }
    m_users.update(row, userName, applicationName, version);
}

void UserListManager::clientDisconnected(quint64 handle)
{
    const int row = m_users.rowOf(handle);
    // A disconnect for a handle with no row is logged and ignored, and the online count is not
    // signalled.
    if (row < 0) {
        m_requestLog(QStringLiteral("Could not find socket handle: ") + QString::number(handle));
        return;
    }
    // The disconnect time is taken here, so the history entry spans from connectedSince to now.
    ConnectedUser user = m_users.take(row);
    m_history.append(PastConnection{user.ipAddress, user.userName, user.connectedSince,
                                    QDateTime::currentDateTime(), user.applicationName, user.version});
    emit onlineCountChanged(onlineCount());
}

} // namespace qlkb::server
