/*
 * Runs the BoardBackdrop program as a child process and reports how it ended through finished.
 * start creates the process, arms a single-shot time limit and launches it. The time limit, the
 * failed-start handler and the finished handler each lead to end, which clears m_process first, so
 * later signals from that process are dropped. end stops the timer, leaves the process object to
 * be deleted once it has stopped, and logs the message. The destructor kills a process still
 * running and waits up to one second for it.
 */
#include "board_core/backdrop_launcher.h"

#include <QFileInfo>
#include <QLoggingCategory>
#include <QProcess>
#include <QTimer>

namespace qlkb::board {

namespace {
Q_LOGGING_CATEGORY(lcBackdrop, "qlkb.board.backdrop")
} // namespace

QString backdropProgram(const QString &folder)
{
    // The folder is joined without a separator, so it must already end with one: "/opt/board/"
    // gives "/opt/board/BoardBackdrop".
    return folder + QStringLiteral("BoardBackdrop");
}

BackdropLauncher::BackdropLauncher(QObject *parent) : QObject(parent), m_limit(new QTimer(this))
{
    m_limit->setSingleShot(true);
    // Once the time limit runs out the process is killed. end reports the failure, and the process
    // object waits for its finished signal before it is deleted.
    connect(m_limit, &QTimer::timeout, this, [this] {
        if (!m_process)
            return;
        m_process->kill();
        end(false,
            QStringLiteral("BoardBackdrop did not end within %1 ms and was stopped").arg(m_timeLimitMs));
    });
}

BackdropLauncher::~BackdropLauncher()
{
    if (m_process) {
        // Disconnecting first keeps the finished signal that the kill causes from calling end on a
        // launcher that is being destroyed.
        m_process->disconnect(this);
        m_process->kill();
        m_process->waitForFinished(1000);
    }
}

void BackdropLauncher::start(const QString &program)
{
    // A start while a run is still out is ignored, so the finished signal that follows reports the
    // running process only.
    if (m_process)
        return;
    m_process = new QProcess(this);
    QProcess *process = m_process;
    process->setProgram(program);
    process->setWorkingDirectory(QFileInfo(program).absolutePath());
    process->setProcessChannelMode(QProcess::SeparateChannels);
    // Standard output is thrown away, while standard error is kept for the failure message.
    process->setStandardOutputFile(QProcess::nullDevice());

    connect(process, &QProcess::errorOccurred, this, [this, process](QProcess::ProcessError error) {
        // Only a failed start is handled here, because a crash comes through finished. The process
        // check drops signals from a process that end has already let go.
        if (error != QProcess::FailedToStart || process != m_process)
            return;
        // Reported after start() has returned, like every other outcome.
        const QString message =
            QStringLiteral("BoardBackdrop could not be started: %1").arg(process->errorString());
        QTimer::singleShot(0, this, [this, process, message] {
            if (process == m_process)
                end(false, message);
        });
    });
    connect(process, &QProcess::finished, this, [this, process](int exitCode, QProcess::ExitStatus status) {
        if (process != m_process)
            return;
        const QString errors = QString::fromLocal8Bit(process->readAllStandardError()).trimmed();
        // A normal exit with code 0 counts as written. Any other code adds at most the last 2000
        // characters of the trimmed error output, e.g. "BoardBackdrop failed with exit code 3: no
        // grid".
        if (status == QProcess::NormalExit && exitCode == 0)
            end(true, QStringLiteral("BoardBackdrop wrote the grid background"));
        else if (status == QProcess::NormalExit)
            end(false, QStringLiteral("BoardBackdrop failed with exit code %1%2")
                           .arg(exitCode)
                           .arg(errors.isEmpty() ? QString() : QStringLiteral(": ") + errors.right(2000)));
        else
            end(false, QStringLiteral("BoardBackdrop crashed"));
    });
    // The limit is armed before the launch, so a start that hangs also ends in a timeout.
    m_limit->start(m_timeLimitMs);
    process->start(QIODevice::ReadOnly);
}

void BackdropLauncher::end(bool written, const QString &message)
{
    m_limit->stop();
    // exchange clears m_process before anything else, so a handler queued for this process finds a
    // different one and does nothing.
    if (QProcess *process = std::exchange(m_process, nullptr)) {
        process->disconnect(this);
        // A killed renderer is reaped when its end is noticed; then the object goes.
        if (process->state() == QProcess::NotRunning)
            process->deleteLater();
        else
            connect(process, &QProcess::finished, process, &QObject::deleteLater);
    }
    if (written)
        qCInfo(lcBackdrop).noquote() << message;
    else
        qCWarning(lcBackdrop).noquote() << message;
    // The launcher is already clear when finished is emitted, so a slot connected to it may call
    // start again.
    emit finished(written, message);
}

} // namespace qlkb::board
