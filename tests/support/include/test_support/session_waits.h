#pragma once
// Waiting for a board session in tests and benchmarks: the event loop runs until the session has
// answered, bounded by a time limit. The programs never wait like this; they hand each request a handler
// (net::BoardSession::whenAnswered).

#include "net/board_session.h"

namespace qlkb::test {

// Runs the event loop until the answer to `requestId` arrives or timeoutMs passes (then the reply has
// ok = false and error "Request timed out"; a later answer is dropped). Call it right after sending the
// request, before control returns to the event loop.
net::Reply waitForReply(net::BoardSession &session, quint32 requestId, int timeoutMs = 30000);
// Runs the event loop until the login is decided or the connection ends, at most timeoutMs. True when
// logged in.
bool waitForLogin(net::BoardSession &session, int timeoutMs = 10000);

} // namespace qlkb::test
