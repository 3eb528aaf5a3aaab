#pragma once
// The board screens' data source over the board's session with the data server.

#include "net/BoardSession.h"
#include "screens/BoardDataSource.h"

#include <QHash>
#include <QObject>

namespace qlkb::board {

// Converts a typed result of the session into the rows the screens consume.
screens::ResultTable toResultTable(const net::ResultSet &result);

// Each select goes out on the session; its answer (or the session's own failure: time limit, lost
// connection, refused login) comes back through `done` on the session's thread. Thread: UI thread.
class SessionDataSource : public QObject, public screens::BoardDataSource
{
    Q_OBJECT
public:
    // `session` must outlive the source.
    explicit SessionDataSource(net::BoardSession &session, QObject *parent = nullptr);

    void select(const QString &sql, Done done) override;

private:
    net::BoardSession &m_session;
    QHash<quint32, Done> m_waiting;
};

} // namespace qlkb::board
