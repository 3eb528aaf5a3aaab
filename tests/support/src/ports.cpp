#include "test_support/ports.h"

#include <QTcpServer>

namespace qlkb::test {

quint16 freeLoopbackPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

} // namespace qlkb::test
