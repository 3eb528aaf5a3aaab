#pragma once
// One statement of a table model, sent on the board's session and waited for. The order editor's table
// (OrderTable) and the editor window's queries still wait like this, in a nested event loop; every other
// request of the board goes with a handler (net::BoardSession::whenAnswered) and nothing waits.
//
// Thread: the thread that owns the session (the UI thread).

#include "net/board_session.h"

#include <functional>

namespace qlkb::board {

// Runs the event loop until the answer to `requestId` arrives or timeoutMs passes (then the reply has
// ok = false and error "Request timed out"; a later answer is dropped).
net::Reply waitForAnswer(net::BoardSession &session, quint32 requestId, int timeoutMs);

// Sends `sql` as a select (rows wanted) or an execute and waits up to `timeoutMs` for its answer, the event
// loop running meanwhile (waitForAnswer). False when the request fails; `failed` then
// gets the server's or the session's error text. The answer goes to `reply` when one is given.
bool runStatement(net::BoardSession &session, int timeoutMs, bool select, const QString &sql,
                  const wire::ParamList &params, net::Reply *reply,
                  const std::function<void(const QString &error)> &failed);

} // namespace qlkb::board
