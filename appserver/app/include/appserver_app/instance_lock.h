#pragma once

#include <QLockFile>
#include <QString>

namespace qlkb::appserver {

// The name of the lock that keeps one mobile data server running.
inline constexpr char kInstanceLockName[] = "ZpxKzssgjnl";

// One running instance per user: a lock file named after the lock in the runtime folder
// ($XDG_RUNTIME_DIR), held until the object goes. A lock left by a killed process is taken over.
class InstanceLock
{
public:
    enum class Result { Acquired, AlreadyRunning, Unavailable };

    // `folder` empty: the runtime folder of the current user.
    explicit InstanceLock(const QString &name = QLatin1String(kInstanceLockName), const QString &folder = {});

    Result acquire();
    QString path() const { return m_path; }
    // After Unavailable: why.
    QString errorText() const { return m_error; }

private:
    QString m_path;
    QLockFile m_lock;
    QString m_error;
};

} // namespace qlkb::appserver
