#pragma once
// Runs the background renderer BoardBackdrop from the board's folder and tells when it is over. The run
// is asynchronous: the board keeps painting and serving its connection meanwhile. A renderer that has not
// ended within the time limit is killed. Every run ends with exactly one finished() signal, delivered from
// the event loop (never from inside start()), whether the renderer wrote its bitmap, failed, could not be
// started or was stopped. The outcome also goes to the log (category "qlkb.board.backdrop").
//
// Thread: the thread that owns the object (the UI thread).

#include <QObject>
#include <QString>

class QProcess;
class QTimer;

namespace qlkb::board {

// BoardBackdrop's program file in the board folder `folder` (which ends with "/").
QString backdropProgram(const QString &folder);

class BackdropLauncher : public QObject
{
    Q_OBJECT
public:
    static constexpr int kDefaultTimeLimitMs = 15000;

    explicit BackdropLauncher(QObject *parent = nullptr);
    ~BackdropLauncher() override;

    void setTimeLimit(int ms) { m_timeLimitMs = ms; }
    int timeLimit() const { return m_timeLimitMs; }

    // Starts `program` without parameters in its own folder. Ignored while a run is under way.
    void start(const QString &program);
    bool running() const { return m_process != nullptr; }

signals:
    // `written`: the renderer ended normally with exit code 0. `message`: what happened, for the log.
    void finished(bool written, const QString &message);

private:
    void end(bool written, const QString &message);

    QProcess *m_process = nullptr;
    QTimer *m_limit;
    int m_timeLimitMs = kDefaultTimeLimitMs;
};

} // namespace qlkb::board
