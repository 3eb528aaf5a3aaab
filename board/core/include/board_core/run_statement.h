#pragma once
// One statement of a table model, sent on the board's session and waited for.
//
// Thread: the thread that owns the session (the UI thread).

#include "net/board_session.h"

#include <functional>

namespace qlkb::board {

// Sends `sql` as a select (rows wanted) or an execute and waits up to `timeoutMs` for its answer, the event
// loop running meanwhile (net::BoardSession::waitForReply). False when the request fails; `failed` then
// gets the server's or the session's error text. The answer goes to `reply` when one is given.
bool runStatement(net::BoardSession &session, int timeoutMs, bool select, const QString &sql,
                  const wire::ParamList &params, net::Reply *reply,
                  const std::function<void(const QString &error)> &failed);

} // namespace qlkb::board
