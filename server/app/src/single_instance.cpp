/*
 * Keeps a second desktop instance from running, using a lock file named after the service. The
 * file sits in the given folder, else the runtime folder, else the temp folder. acquire tries once
 * without waiting and tells another holder apart from an error, whose message it keeps in error_.
 */
#include "server_app/single_instance.h"

#include <QDir>
#include <QStandardPaths>

namespace qlkb::server {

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
    : path_(lockPath(serviceName, folder)), lock_(path_)
{
    // Age alone never makes the lock stale: a server runs for months.
    lock_.setStaleLockTime(0);
}

SingleInstanceGuard::Result SingleInstanceGuard::acquire()
{
    // A lock this guard already holds counts as acquired, so repeated calls are harmless.
    if (lock_.isLocked() || lock_.tryLock(0))
        return Result::Acquired;
    switch (lock_.error()) {
    // The lock is held by another process.
    case QLockFile::LockFailedError:
        return Result::AlreadyRunning;
    case QLockFile::PermissionError:
        error_ = QStringLiteral("cannot create the lock file %1: permission denied").arg(path_);
        break;
    default:
        error_ = QStringLiteral("cannot create the lock file %1").arg(path_);
        break;
    }
    return Result::Unavailable;
}

} // namespace qlkb::server
