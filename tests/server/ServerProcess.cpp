/*
 * Runs a server for tests: start() builds a board database with make-board-db in a temporary
 * folder, then launches the server on a fresh loopback port and polls its stderr until it reports
 * listening, retrying with another port. log() keeps all stderr in one buffer, and stop(), also
 * called by the destructor, ends the server with SIGTERM and then a kill.
 */
#include "ServerProcess.h"

#include <QDeadlineTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <csignal>

namespace {
QString binDir()
{
    return qEnvironmentVariable("QLKB_BIN_DIR");
}
} // namespace

quint16 freeLoopbackPort()
{
    // Listening on port 0 makes the system choose an unused port, and the probe closes when it
    // goes out of scope, which frees that port for the server.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

ServerProcess::ServerProcess(int sampleOrders) : m_sampleOrders(sampleOrders) {}

ServerProcess::~ServerProcess()
{
    stop();
}

int ServerProcess::stop()
{
    // Already stopped or never started: the last exit code is returned and no signal is sent.
    if (m_process.state() == QProcess::NotRunning)
        return m_process.exitCode();
    ::kill(static_cast<pid_t>(m_process.processId()), SIGTERM);
    // The server gets ten seconds to shut down after SIGTERM; a crash exit counts as -1, the same
    // as a kill.
    if (m_process.waitForFinished(10000))
        return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1;
    m_process.kill();
    m_process.waitForFinished(5000);
    return -1;
}

QString ServerProcess::log()
{
    // readAllStandardError drains what QProcess has buffered, so the bytes are kept in m_log and
    // each call returns everything written so far.
    m_log += m_process.readAllStandardError();
    return QString::fromUtf8(m_log);
}

bool ServerProcess::start()
{
    QProcess maker;
    QStringList args{databasePath()};
    if (m_sampleOrders > 0)
        args << QStringLiteral("--sample") << QString::number(m_sampleOrders);
    maker.start(binDir() + QStringLiteral("/make-board-db"), args);
    if (!maker.waitForFinished(30000) || maker.exitCode() != 0) {
        m_error = QStringLiteral("make-board-db failed: ") + QString::fromUtf8(maker.readAllStandardError());
        return false;
    }

    // A port picked here may be taken by another test before the server binds it: try a few.
    for (int attempt = 0; attempt < 5; ++attempt) {
        m_port = freeLoopbackPort();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QLKB_SERVER_PORT"), QString::number(m_port));
        m_process.setProcessEnvironment(env);
        m_process.setWorkingDirectory(m_dir.path());
        m_process.start(binDir() + QStringLiteral("/QLKBServer"), {QStringLiteral("-service")});
        if (!m_process.waitForStarted(10000)) {
            m_error = QStringLiteral("QLKBServer did not start: ") + m_process.errorString();
            return false;
        }
        QDeadlineTimer deadline(15000);
        while (!deadline.hasExpired() && m_process.state() == QProcess::Running) {
            if (log().contains(QStringLiteral("Listening on port")))
                return true;
            m_process.waitForReadyRead(100);
        }
        m_process.waitForFinished(1000);
    }
    m_error = QStringLiteral("QLKBServer did not listen: ") + log();
    return false;
}
