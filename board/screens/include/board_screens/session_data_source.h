#pragma once

#include "board_screens/board_data_source.h"

#include <QObject>

namespace qlkb::net {
class BoardSession;
struct Reply;
struct ResultSet;
} // namespace qlkb::net

namespace qlkb::board::screens {

// Rows of a session reply as the screens use them: integers as qlonglong, floats as double, exact decimals
// as double, date-times and texts as QString, bytes as QByteArray, null and a value left out of its row (too
// large for one frame) as a null QVariant.
ResultTable resultTableOf(const net::ResultSet &result);

// The board's data source over its session with the data server. Every select is answered while the source
// lives: with the rows, the server's error, or the session's own failure (time limit, lost connection); what
// is still waiting when the source goes is never answered. GUI thread.
class SessionDataSource : public QObject, public BoardDataSource
{
    Q_OBJECT
public:
    // `session` must outlive this object.
    explicit SessionDataSource(net::BoardSession &session, QObject *parent = nullptr);

    void select(const QString &sql, Done done) override;

private:
    net::BoardSession &m_session;
};

} // namespace qlkb::board::screens
