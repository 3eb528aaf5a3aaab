#pragma once

#include <QAbstractTableModel>
#include <QDateTime>
#include <QList>
#include <QString>

#include <deque>
#include <functional>

namespace qlkb::server {

// One client connection, from accept to disconnect.
struct ConnectedUser
{
    quint64 handle = 0; // the connection's id; the key by which rows are found
    QString address;    // the client's address alone
    quint16 port = 0;
    QString ipAddress; // address + ":" + port
    QString userName;  // empty until the login is accepted
    QDateTime connectedSince;
    QString applicationName;
    QString version;
};

// One ended connection.
struct PastConnection
{
    QString ipAddress;
    QString userName;
    QDateTime connect;
    QDateTime disconnect;
    QString applicationName;
    QString version;
};

// Field sizes of the lists; longer login texts are cut to them.
inline constexpr qsizetype kUserNameSize = 25;
inline constexpr qsizetype kApplicationNameSize = 25;
inline constexpr qsizetype kVersionSize = 30;

// Columns: IPAddress, Username, ConnectedSince, ApplicationName, Version.
class ConnectedUsersModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    using QAbstractTableModel::QAbstractTableModel;

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // Row of `handle`, or -1.
    int rowOf(quint64 handle) const;
    void append(ConnectedUser user);
    void update(int row, const QString &userName, const QString &applicationName, const QString &version);
    ConnectedUser take(int row);

private:
    QList<ConnectedUser> m_users;
};

// The last `kCapacity` ended connections, oldest first. Columns: IPAddress, Username, Connect,
// Disconnect (both shown as hh:mm:ss), ApplicationName, Version.
class ConnectionHistoryModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    static constexpr int kCapacity = 250;
    using QAbstractTableModel::QAbstractTableModel;

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // Drops the oldest row first when the list is full.
    void append(PastConnection row);

private:
    std::deque<PastConnection> m_rows;
};

// Keeps the two lists from the server's connect, login and disconnect notifications. Lives on the main
// thread, like the models it owns. A notification for a connection the lists do not hold is a line for
// the request log (`requestLog`); the server logs connects and disconnects itself.
class UserListManager : public QObject
{
    Q_OBJECT
public:
    using RequestLog = std::function<void(const QString &line)>;

    explicit UserListManager(RequestLog requestLog, QObject *parent = nullptr);

    ConnectedUsersModel *users() { return &m_users; }
    ConnectionHistoryModel *history() { return &m_history; }
    int onlineCount() const { return m_users.rowCount(); }

public slots:
    void clientConnected(quint64 handle, const QString &address, quint16 port);
    void clientLoggedIn(quint64 handle, const QString &userName, const QString &applicationName,
                        const QString &version);
    void clientDisconnected(quint64 handle);

signals:
    void onlineCountChanged(int count);

private:
    RequestLog m_requestLog;
    ConnectedUsersModel m_users;
    ConnectionHistoryModel m_history;
};

} // namespace qlkb::server
