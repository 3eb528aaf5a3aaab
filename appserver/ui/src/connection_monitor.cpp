/*
 * Keeps two list models, connection rows and session ids, in step with a ConnectionMap and ties
 * their selections together: picking a connection selects its session, and picking a session
 * selects its connection. The map posts row changes from server threads, and the handlers drop
 * them once the map is detached. m_syncing is raised with QScopedValueRollback whenever the
 * monitor changes rows or selections itself, so the selectionChanged handlers don't treat those
 * changes as operator picks. activate attaches the map once, and destruction detaches it.
 */
#include "appserver_ui/connection_monitor.h"

#include <QScopedValueRollback>

namespace qlkb::appserver {

const QString ConnectionMonitor::missingClientInfo = QStringLiteral("Channel is missing proper ClientInfo.");

QString ConnectionMonitor::rowText(const TcpConnectionInfo &connection)
{
    if (connection.clientAddress.isEmpty())
        return missingClientInfo;
    return QStringLiteral("%1:%2").arg(connection.clientAddress, connection.clientPort);
}

ConnectionMonitor::ConnectionMonitor(QObject *parent) : QObject(parent)
{
    // A selection the operator makes (mouse or keyboard) is a pick; the monitor's own changes are not.
    connect(&m_connectionSelection, &QItemSelectionModel::selectionChanged, this, [this] {
        if (!m_syncing)
            connectionsListClicked();
    });
    connect(&m_sessionSelection, &QItemSelectionModel::selectionChanged, this, [this] {
        if (!m_syncing)
            sessionIdListClicked();
    });
}

ConnectionMonitor::~ConnectionMonitor()
{
    // After this no server thread posts to the monitor; what is already posted dies with it.
    m_map->detach();
    // The map can outlive the monitor; without a control it refuses every close request.
    m_map->setControl(nullptr);
}

void ConnectionMonitor::setConnectionControl(ConnectionControl *control)
{
    m_map->setControl(control);
}

void ConnectionMonitor::activate()
{
    // attach fails after its first success or after a detach, so repeated activations change
    // nothing.
    m_map->attach(this, this);
}

void ConnectionMonitor::prepareForGracefulClose()
{
    m_map->detach();
}

bool ConnectionMonitor::forceConnectionClose(const QString &sessionId)
{
    return m_map->forceConnectionClose(sessionId);
}

std::optional<std::uint64_t> ConnectionMonitor::pickedConnection() const
{
    const int row = selectedRow(m_connectionSelection);
    if (row < 0)
        return std::nullopt;
    // The row is turned back into the id stored in that row.
    return m_connectionRows.connectionAt(row);
}

int ConnectionMonitor::connectionRowOfSession(const QString &sessionId) const
{
    const std::optional<std::uint64_t> connection = m_map->findConnectionBySession(sessionId);
    // -1 when the map has no connection for the session or no row shows it.
    return connection ? m_connectionRows.rowOf(*connection) : -1;
}

void ConnectionMonitor::connectionsListClicked()
{
    const std::optional<std::uint64_t> connection = pickedConnection();
    const std::optional<QString> session = connection ? m_map->sessionOf(*connection) : std::nullopt;
    // The guard stops the selection changes below from calling sessionIdListClicked back.
    QScopedValueRollback guard(m_syncing, true);
    m_sessionSelection.clearSelection();
    // indexOf gives -1 for a session that is not listed, and selectRow ignores negative rows.
    if (session && !session->isEmpty())
        selectRow(m_sessionSelection, int(m_sessionRows.stringList().indexOf(*session)));
}

void ConnectionMonitor::sessionIdListClicked()
{
    QScopedValueRollback guard(m_syncing, true);
    // Clearing first means a session without a connection, such as an HTTP one, leaves the
    // connection list unselected.
    m_connectionSelection.clearSelection();
    const int row = selectedRow(m_sessionSelection);
    if (row < 0)
        return;
    const QString session = m_sessionRows.stringList().at(row);
    if (!session.isEmpty())
        selectRow(m_connectionSelection, connectionRowOfSession(session));
}

bool ConnectionMonitor::closePickedConnection()
{
    const std::optional<std::uint64_t> connection = pickedConnection();
    // No pick means no request is sent.
    return connection && m_map->closeConnection(*connection);
}

// The row changes below were posted by the map's server threads. One posted before a detach arrives
// after it and is dropped: once detached, the rows stand still.

void ConnectionMonitor::appendConnectionRow(const TcpConnectionInfo &connection)
{
    if (!m_map->isAttached())
        return;
    QScopedValueRollback guard(m_syncing, true);
    m_connectionRows.append(connection.connectionId, rowText(connection));
}

void ConnectionMonitor::removeConnectionRow(std::uint64_t connectionId)
{
    if (!m_map->isAttached())
        return;
    QScopedValueRollback guard(m_syncing, true);
    if (!m_connectionRows.removeConnection(connectionId))
        return;
    // A negative result means the removed row was the selected one, so the session selected for it
    // is cleared too; removing any other row keeps both selections.
    if (selectedRow(m_connectionSelection) < 0)
        m_sessionSelection.clearSelection();
}

void ConnectionMonitor::syncSessionRow(const QString &sessionId, bool add)
{
    if (!m_map->isAttached())
        return;
    QScopedValueRollback guard(m_syncing, true);
    // Adding only a missing id and removing only a present one makes duplicate opens list once and
    // stray closes harmless.
    const int row = int(m_sessionRows.stringList().indexOf(sessionId));
    if (add && row < 0) {
        const int end = m_sessionRows.rowCount();
        // The row is inserted empty at the end, then filled in.
        m_sessionRows.insertRows(end, 1);
        m_sessionRows.setData(m_sessionRows.index(end), sessionId);
    } else if (!add && row >= 0) {
        m_sessionRows.removeRows(row, 1);
    }
}

int ConnectionMonitor::selectedRow(const QItemSelectionModel &selection)
{
    int first = -1;
    // Returns the lowest selected row, or -1 when nothing is selected.
    for (const QModelIndex &index : selection.selectedRows())
        if (first < 0 || index.row() < first)
            first = index.row();
    return first;
}

void ConnectionMonitor::selectRow(QItemSelectionModel &selection, int row)
{
    if (row < 0)
        return;
    // ClearAndSelect also makes the row current, which replaces any earlier selection.
    selection.setCurrentIndex(selection.model()->index(row, 0), QItemSelectionModel::ClearAndSelect);
}

} // namespace qlkb::appserver
