#pragma once

#include "appserver_core/connection_events.h"
#include "appserver_ui/connection_map.h"
#include "appserver_ui/connection_rows_model.h"

#include <QItemSelectionModel>
#include <QObject>
#include <QStringListModel>

#include <cstdint>
#include <memory>
#include <optional>

namespace qlkb::appserver {

// What the monitor window shows and does, without the widgets: the connection rows and the session rows
// with their selections, kept in step with the connection map, the selection sync between the two
// lists, and the operator's close of the picked connection. Lives on the UI thread; the members marked
// "any thread" may be called from server threads.
class ConnectionMonitor : public QObject, private ConnectionRowSink
{
    Q_OBJECT
public:
    // The row of a connection whose client address is not known.
    static const QString missingClientInfo;
    // "<address>:<port>", or missingClientInfo when the address is empty.
    static QString rowText(const TcpConnectionInfo &connection);

    explicit ConnectionMonitor(QObject *parent = nullptr);
    // Detaches the map: events still on their way from server threads are ignored.
    ~ConnectionMonitor() override;

    // What the server reports to, and what the request throttle closes a session's connection through.
    // It outlives the monitor when the server holds it longer, and is then detached. Any thread.
    std::shared_ptr<ConnectionMap> observer() const { return m_map; }
    // The server's connection control for the closes; see ConnectionMap::setControl (any thread).
    void setConnectionControl(ConnectionControl *control);

    // The window's first activation: from now on rows follow connections and sessions. Later calls
    // change nothing, and after prepareForGracefulClose nothing is attached again.
    void activate();
    // Detaches the map; every later event is ignored, rows stay as they are. Any thread; repeatable.
    void prepareForGracefulClose();
    bool isAttached() const { return m_map->isAttached(); }
    // Closes the connection that carries the session, if one is listed; true when the server was asked.
    // Touches no row, so a server thread (the request throttle) may call it. Any thread.
    bool forceConnectionClose(const QString &sessionId);

    ConnectionRowsModel *connectionRows() { return &m_connectionRows; }
    QItemSelectionModel *connectionSelection() { return &m_connectionSelection; }
    QStringListModel *sessionRows() { return &m_sessionRows; }
    QItemSelectionModel *sessionSelection() { return &m_sessionSelection; }
    bool hasConnectionRows() const { return m_connectionRows.rowCount() > 0; }

    // The connection of the selected connection row; nothing when no row is selected.
    std::optional<std::uint64_t> pickedConnection() const;
    // The connection row of the connection that carries the session; -1 when there is none.
    int connectionRowOfSession(const QString &sessionId) const;

    // A connection row was picked: its session row is selected, or none.
    void connectionsListClicked();
    // A session row was picked: the row of the connection carrying it is selected, or none.
    void sessionIdListClicked();
    // Asks the server to close the picked connection; its row goes when the close is reported. False
    // when no row is picked or its connection is no longer in the map.
    bool closePickedConnection();

private:
    void appendConnectionRow(const TcpConnectionInfo &connection) override;
    void removeConnectionRow(std::uint64_t connectionId) override;
    void syncSessionRow(const QString &sessionId, bool add) override;

    static int selectedRow(const QItemSelectionModel &selection);
    void selectRow(QItemSelectionModel &selection, int row);

    std::shared_ptr<ConnectionMap> m_map = std::make_shared<ConnectionMap>();
    ConnectionRowsModel m_connectionRows;
    QStringListModel m_sessionRows;
    QItemSelectionModel m_connectionSelection{&m_connectionRows};
    QItemSelectionModel m_sessionSelection{&m_sessionRows};
    bool m_syncing = false; // the monitor itself is changing rows or selections
};

} // namespace qlkb::appserver
