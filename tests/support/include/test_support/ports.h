#pragma once

#include <QtGlobal>

namespace qlkb::test {

// A loopback port nothing listens on right now. Another process may take it before the caller does:
// who listens on it retries with another port when that matters.
quint16 freeLoopbackPort();

} // namespace qlkb::test
