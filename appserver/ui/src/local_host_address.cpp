/*
 * Picks an IPv4 address to show for this host. It resolves the local host name and returns the
 * first IPv4 address found, falling back to kLoopbackAddress when the name is empty, the lookup
 * fails or no IPv4 address comes back.
 */
#include "appserver_ui/local_host_address.h"

#include <QHostInfo>

namespace qlkb::appserver {

QString firstIpv4Address(const QList<QHostAddress> &addresses)
{
    for (const QHostAddress &address : addresses)
        if (address.protocol() == QAbstractSocket::IPv4Protocol)
            return address.toString();
    return QString::fromLatin1(kLoopbackAddress);
}

QString localHostAddress()
{
    const QString name = QHostInfo::localHostName();
    if (name.isEmpty())
        return QString::fromLatin1(kLoopbackAddress);
    // fromName blocks the calling thread until the lookup ends.
    const QHostInfo info = QHostInfo::fromName(name);
    if (info.error() != QHostInfo::NoError)
        return QString::fromLatin1(kLoopbackAddress);
    return firstIpv4Address(info.addresses());
}

} // namespace qlkb::appserver
