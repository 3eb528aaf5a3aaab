#pragma once
// The requests of a table model the user edits through a dialog: one at a time. While one is out the model
// is busy and sends no other, so that nothing it shows changes under an answer still to come; the answer
// goes to the handler sent with the request, from the event loop, unless the owner is gone by then (the
// request's time limit and a lost connection are the session's: each request is answered exactly once).
// A handler may send the next request of its step at once; busyChanged tells only the start and the end of
// a whole run of requests.
//
// Thread: the thread that owns the session (the UI thread).

#include "net/board_session.h"

#include <QObject>

namespace qlkb::board {

class TableRequests : public QObject
{
    Q_OBJECT
public:
    explicit TableRequests(net::BoardSession &session, QObject *parent = nullptr);

    bool busy() const { return m_out; }

    // Sends `sql` as a select (rows wanted) or as an execute, the answer to `handler`. False, and nothing
    // sent, while another request is out.
    bool select(const QString &sql, const wire::ParamList &params, net::ReplyHandler handler);
    bool execute(const QString &sql, const wire::ParamList &params, net::ReplyHandler handler);

signals:
    void busyChanged(bool busy);

private:
    bool send(quint32 requestId, net::ReplyHandler handler);
    void tellBusy();

    net::BoardSession &m_session;
    bool m_out = false;
    bool m_toldBusy = false;
};

} // namespace qlkb::board
