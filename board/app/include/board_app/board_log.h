#pragma once
// The board's log: what went wrong with its data and its connection (failed queries, lost connections,
// reconnections), one dated line each, to stderr and to a log file beside the program. The file is kept
// below a size: when a line would take it past that, the file becomes the previous one (the name + ".1",
// replacing an older one) and a new file begins. A message that repeats the one before is counted instead
// of written again; the count is written with the next different message. Thread: one (the UI thread).

#include <QLatin1StringView>
#include <QString>

namespace qlkb::board {

class BoardLog
{
public:
    static constexpr qint64 DefaultMaxFileBytes = 1024 * 1024;
    // Its name in the program folder.
    static constexpr QLatin1StringView FileName{"QLBillboard.log"};

    // `filePath` empty: stderr only.
    explicit BoardLog(QString filePath = {}, qint64 maxFileBytes = DefaultMaxFileBytes);
    ~BoardLog();
    BoardLog(const BoardLog &) = delete;
    BoardLog &operator=(const BoardLog &) = delete;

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

} // namespace qlkb::board
