#pragma once
// How long a test waits for what must happen: far longer than it takes on a loaded machine, so that only a
// fault runs into it (QTRY_VERIFY_WITH_TIMEOUT, QSignalSpy::wait, qWaitForWindowExposed...).

namespace qlkb::test {

inline constexpr int kWaitMs = 20000;

} // namespace qlkb::test
