/*
 * Places a per-user lock file and takes it without waiting: the constructor settles the path and
 * turns off age-based staleness, and acquire() maps the QLockFile outcome onto the three results.
 */
#include "appserver_app/instance_lock.h"

#include <QDir>
#include <QStandardPaths>

namespace qlkb::appserver {

namespace {

// Falls back from the given folder to the runtime location, then to the temporary folder.
QString lockPath(const QString &name, const QString &folder)
{
    QString dir = folder;
    if (dir.isEmpty())
        dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (dir.isEmpty())
        dir = QDir::tempPath();
    return QDir(dir).filePath(name + QLatin1StringView(".lock"));
}

} // namespace

InstanceLock::InstanceLock(const QString &name, const QString &folder)
    : m_path(lockPath(name, folder)), m_lock(m_path)
{
    // Only a dead holder makes the lock stale, never its age.
    m_lock.setStaleLockTime(0);
}

InstanceLock::Result InstanceLock::acquire()
{
    // A lock this object already holds counts as acquired, so a second acquire() is harmless.
    if (m_lock.isLocked() || m_lock.tryLock(0))
        return Result::Acquired;
    if (m_lock.error() == QLockFile::LockFailedError)
        return Result::AlreadyRunning;
    m_error = QStringLiteral("cannot create the lock file %1").arg(m_path);
    return Result::Unavailable;
}

} // namespace qlkb::appserver
