/*
 * Implements the atomic replace with POSIX calls. It makes a unique temporary file beside the
 * target with mkstemp and copies the old file mode onto it. It then writes every byte, runs fsync,
 * closes the file, renames it over the target and finally syncs the folder. Any failure before the
 * rename unlinks the temporary file and returns a message naming the step and the system error
 * text.
 */
#include "settings/atomic_file.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qlkb::settings {

namespace {

QString systemError(const char *what)
{
    return QString::fromUtf8(what) + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno));
}

} // namespace

QString writeFileAtomically(const QString &path, const QByteArray &bytes)
{
    const QByteArray target = QFile::encodeName(path);
    QByteArray temp = target + ".XXXXXX";
    const int fd = ::mkstemp(temp.data());
    if (fd < 0)
        return systemError("cannot create a temporary file");
    struct stat old
    {
    };
    // Copies the permission bits of the existing target; 07777 also keeps the set-id and sticky
    // bits. When stat fails, as it does for a new file, the mode is 0644.
    const mode_t mode = ::stat(target.constData(), &old) == 0 ? (old.st_mode & 07777) : 0644;
    QString error;
    if (::fchmod(fd, mode) != 0)
        error = systemError("cannot set the file mode");
    // write may store fewer bytes than asked, so the loop resumes at `done`. EINTR retries the
    // call. A zero or negative count ends the loop with an error, so a full disk cannot spin it
    // forever.
    for (qsizetype done = 0; error.isEmpty() && done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.constData() + done, static_cast<size_t>(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            error = systemError("cannot write");
        else
            done += n;
    }
    if (error.isEmpty() && ::fsync(fd) != 0)
        error = systemError("cannot flush to the disk");
    if (::close(fd) != 0 && error.isEmpty())
        error = systemError("cannot close");
    if (error.isEmpty() && ::rename(temp.constData(), target.constData()) != 0)
        error = systemError("cannot replace the file");
    if (!error.isEmpty()) {
        ::unlink(temp.constData());
        return error;
    }
    const QByteArray folder = QFile::encodeName(QFileInfo(path).absolutePath());
    if (const int dirFd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY); dirFd >= 0) {
        ::fsync(dirFd); // makes the rename itself durable; a failure here loses nothing already written
        ::close(dirFd);
    }
    return {};
}

} // namespace qlkb::settings
