/*
 * Writes each message as a timestamped line to stderr and, when a path is set, appends it to the
 * file. The file is rotated to ".1" before a line would push it past its size. Repeats of the last
 * message only bump a counter, which is written as a count line before the next different message
 * or on destruction.
 */
#include "log/file_log.h"

#include <QDateTime>
#include <QFile>

#include <algorithm>
#include <cstdio>

namespace qlkb::log {

FileLog::FileLog(QString filePath, qint64 maxFileBytes)
    : m_filePath(std::move(filePath)), m_maxFileBytes(std::max<qint64>(maxFileBytes, 1024))
{
}

FileLog::~FileLog()
{
    if (m_repeats > 0)
        writeLine(QStringLiteral("（上一条又出现 %1 次）").arg(m_repeats));
}

void FileLog::setFile(const QString &filePath)
{
    m_filePath = filePath;
    m_fileFailed = false;
}

void FileLog::write(const QString &message)
{
    if (message == m_lastMessage) {
        ++m_repeats;
        return;
    }
    if (m_repeats > 0)
        writeLine(QStringLiteral("（上一条又出现 %1 次）").arg(m_repeats));
    m_repeats = 0;
    m_lastMessage = message;
    writeLine(message);
}

void FileLog::writeLine(const QString &message)
{
    const QString line =
        QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss ")) + message + u'\n';
    const QByteArray bytes = line.toUtf8();
    std::fputs(line.toLocal8Bit().constData(), stderr);
    std::fflush(stderr);
    if (!m_filePath.isEmpty())
        appendToFile(bytes);
}

void FileLog::appendToFile(const QByteArray &line)
{
    QFile file(m_filePath);
    // A missing or empty file is never rotated, so one line longer than the limit is still
    // written. With a limit of 4096, a 4000-byte file and a 100-byte line rotate first.
    if (file.exists() && file.size() > 0 && file.size() + line.size() > m_maxFileBytes) {
        QFile::remove(previousFilePath());
        QFile::rename(m_filePath, previousFilePath());
    }
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append) || file.write(line) != line.size()) {
        if (!m_fileFailed) {
            m_fileFailed = true;
            std::fprintf(stderr, "%s\n",
                         QStringLiteral("无法写入日志文件 %1：%2")
                             .arg(m_filePath, file.errorString())
                             .toLocal8Bit()
                             .constData());
        }
        return;
    }
    m_fileFailed = false;
}

} // namespace qlkb::log
