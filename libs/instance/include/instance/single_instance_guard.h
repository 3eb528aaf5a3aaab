#pragma once

#include <QLockFile>
#include <QString>

namespace qlkb::instance {

// Keeps one running instance per service name and user session: a lock file named after the service
// in the runtime folder ($XDG_RUNTIME_DIR), held until the object is destroyed. A lock left behind by a
// killed process is recognised by its dead process id and taken over; a live holder is never treated as
// stale, however long it has been running.
class SingleInstanceGuard
{
public:
    enum class Result {
        Acquired,       // this process is now the only instance
        AlreadyRunning, // another live process holds the lock
        Unavailable,    // the lock file cannot be made (folder missing or not writable)
    };

    // `folder` empty: the runtime folder of the current user.
    explicit SingleInstanceGuard(const QString &serviceName, const QString &folder = {});

    Result acquire();
    QString lockFilePath() const { return m_path; }
    // After Unavailable: why, for the log.
    QString errorText() const { return m_error; }

private:
    QString m_path;
    QLockFile m_lock;
    QString m_error;
};

} // namespace qlkb::instance
