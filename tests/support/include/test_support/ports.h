#pragma once

#include <QtGlobal>

namespace qlkb::test {

// A loopback port nothing listens on right now. Another process may take it before the caller does:
// who listens on it retries with another port when that matters.
quint16 freeLoopbackPort();

// A loopback port that refuses connections for the object's life: a socket is bound to it but does not
// listen, so no other program (a test running beside this one) can listen there meanwhile, as it could
// on a port that was only found free.
class RefusingPort
{
public:
    RefusingPort();
    ~RefusingPort();
    RefusingPort(const RefusingPort &) = delete;
    RefusingPort &operator=(const RefusingPort &) = delete;

    // 0 when no port could be bound (errno tells why).
    quint16 port() const { return m_port; }

private:
    int m_fd;
    quint16 m_port = 0;
};

} // namespace qlkb::test
