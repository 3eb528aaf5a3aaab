#pragma once
// A program's log file: one dated line per message, to stderr and to the file. The file is kept
// below a size: when a line would take it past that, the file becomes the previous one (the name + ".1",
// replacing an older one) and a new file begins. A message that repeats the one before is counted instead
// of written again; the count is written with the next different message. Thread: one at a time (the
// message handler calls it under its lock).

#include <QString>

namespace qlkb::log {

class FileLog
{
public:
    static constexpr qint64 kDefaultMaxFileBytes = 1024 * 1024;

    // `filePath` empty: stderr only.
    explicit FileLog(QString filePath = {}, qint64 maxFileBytes = kDefaultMaxFileBytes);
    ~FileLog();
    FileLog(const FileLog &) = delete;
    FileLog &operator=(const FileLog &) = delete;

    void setFile(const QString &filePath);
    const QString &filePath() const { return m_filePath; }
    QString previousFilePath() const { return m_filePath + QStringLiteral(".1"); }

    void write(const QString &message);

private:
    void writeLine(const QString &message);
    void appendToFile(const QByteArray &line);

    QString m_filePath;
    qint64 m_maxFileBytes;
    QString m_lastMessage;
    int m_repeats = 0;
    bool m_fileFailed = false; // told once on stderr until the file works again
};

} // namespace qlkb::log
