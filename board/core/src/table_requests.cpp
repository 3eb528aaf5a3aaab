/*
 * Lets a table send at most one request through the session at a time, and reports each change of
 * that state through busyChanged.
 */
#include "board_core/table_requests.h"

#include <QPointer>

namespace qlkb::board {

TableRequests::TableRequests(net::BoardSession &session, QObject *parent)
    : QObject(parent), m_session(session)
{
}

bool TableRequests::select(const QString &sql, const wire::ParamList &params, net::ReplyHandler handler)
{
    // Nothing is sent while a request is out: the session is asked only when m_out is false.
    return !m_out && send(m_session.select(sql, params), std::move(handler));
}

bool TableRequests::execute(const QString &sql, const wire::ParamList &params, net::ReplyHandler handler)
{
    return !m_out && send(m_session.execute(sql, params), std::move(handler));
}

bool TableRequests::send(quint32 requestId, net::ReplyHandler handler)
{
    // m_out becomes true only if the handler was registered.
    m_out = m_session.whenAnswered(
        requestId, this, [this, handler = std::move(handler)](const net::Reply &reply) {
            // Cleared before the handler runs, so the handler may send the next request.
            m_out = false;
            const QPointer<TableRequests> self(this); // the handler may end the owner
            handler(reply);
            if (self)
                tellBusy();
        });
    tellBusy();
    return m_out;
}

void TableRequests::tellBusy()
{
    // busyChanged is emitted only when the state actually changes.
    if (m_toldBusy == m_out)
        return;
    m_toldBusy = m_out;
    emit busyChanged(m_out);
}

} // namespace qlkb::board
