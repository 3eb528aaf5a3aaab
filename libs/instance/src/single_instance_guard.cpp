/*
 * Builds the lock path from the service name and a folder, falling back from the given folder to
 * the user's runtime folder and then to the temp folder. It then maps QLockFile's outcome onto the
 * three results. acquire may be called again and returns Acquired at once while the lock is held.
 */
#include "instance/single_instance_guard.h"

#include <QDir>
#include <QStandardPaths>

namespace qlkb::instance {

namespace {

QString lockPath(const QString &serviceName, const QString &folder)
{
    QString dir = folder;
    if (dir.isEmpty())
        dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (dir.isEmpty())
        dir = QDir::tempPath();
    return QDir(dir).filePath(serviceName + QLatin1StringView(".lock"));
}

} // namespace

SingleInstanceGuard::SingleInstanceGuard(const QString &serviceName, const QString &folder)
    : m_path(lockPath(serviceName, folder)), m_lock(m_path)
{
    // Age alone never makes the lock stale: a server runs for months.
    m_lock.setStaleLockTime(0);
}

SingleInstanceGuard::Result SingleInstanceGuard::acquire()
{
    // tryLock(0) makes a single attempt without waiting.
    if (m_lock.isLocked() || m_lock.tryLock(0))
        return Result::Acquired;
    switch (m_lock.error()) {
    case QLockFile::LockFailedError:
        return Result::AlreadyRunning;
    case QLockFile::PermissionError:
        m_error = QStringLiteral("cannot create the lock file %1: permission denied").arg(m_path);
        break;
    default:
        m_error = QStringLiteral("cannot create the lock file %1").arg(m_path);
        break;
    }
    return Result::Unavailable;
}

} // namespace qlkb::instance
