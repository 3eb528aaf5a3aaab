/*
 * Test helpers around a server process: ServerProcess makes its database once, starts the server
 * through launchAndWaitForListening on a port kept across restarts, and collects all stderr in one
 * buffer used by start, stop and kill. Free functions tie a child's life to the test process, open
 * a BoardSession to loopback and read a process's resident memory from /proc.
 */
#include "server_process.h"

#include "test_support/programs.h"

#include <QDeadlineTimer>
#include <QFile>

#include <csignal>
#include <sys/prctl.h>

namespace {

QString program(const char *name)
{
    return qlkb::test::programPath(QString::fromLatin1(name));
}

} // namespace

void endWithThisProcess(QProcess &process)
{
    // The modifier runs in the child before exec, and PR_SET_PDEATHSIG has the Linux kernel send
    // the child SIGTERM when its parent dies.
    process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
}

std::unique_ptr<qlkb::net::BoardSession> connectBoard(quint16 port, const qlkb::net::LoginData &login,
                                                      int requestTimeoutMs)
{
    auto session = std::make_unique<qlkb::net::BoardSession>();
    session->setLoginData(login);
    session->setRequestTimeout(requestTimeoutMs);
    session->connectToServer(QStringLiteral("127.0.0.1"), port);
    return session;
}

long residentKb(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    return -1;
}

ServerProcess::ServerProcess(int sampleOrders) : m_sampleOrders(sampleOrders) {}

ServerProcess::~ServerProcess()
{
    stop();
}

long ServerProcess::residentKb() const
{
    return m_process.state() == QProcess::Running ? ::residentKb(m_process.processId()) : -1;
}

int ServerProcess::stop()
{
    if (m_process.state() == QProcess::NotRunning)
        return m_process.exitCode();
    ::kill(static_cast<pid_t>(m_process.processId()), SIGTERM);
    if (m_process.waitForFinished(20000)) {
        // log() is called here so the shutdown output is already in the log when stop() returns.
        log();
        return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1;
    }
    kill();
    return -1;
}

void ServerProcess::kill()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        // Waiting lets the process reach NotRunning, so a later start() can reuse m_process.
        m_process.waitForFinished(20000);
        log();
    }
}

QString ServerProcess::log()
{
    m_log += m_process.readAllStandardError();
    return QString::fromUtf8(m_log);
}

bool ServerProcess::makeDatabase()
{
    QProcess maker;
    QStringList args{databasePath()};
    if (m_sampleOrders > 0)
        args << QStringLiteral("--sample") << QString::number(m_sampleOrders);
    maker.start(program("make-board-db"), args);
    if (!maker.waitForFinished(30000) || maker.exitCode() != 0) {
        m_error = QStringLiteral("make-board-db failed: ") + QString::fromUtf8(maker.readAllStandardError());
        return false;
    }
    // Set only on success, so each later start() reuses the same database file and whatever data
    // tests stored in it.
    m_databaseMade = true;
    return true;
}

bool ServerProcess::start()
{
    if (!m_databaseMade && !makeDatabase())
        return false;
    // A port kept from an earlier start gets one attempt only, with no fallback to another port.
    if (m_port != 0)
        return launchAndWaitForListening();
    for (int attempt = 0; attempt < 5; ++attempt) {
        m_port = freeLoopbackPort();
        if (launchAndWaitForListening())
            return true;
    }
    return false;
}

bool ServerProcess::launchAndWaitForListening()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QLKB_SERVER_PORT"), QString::number(m_port));
    // Inserted after the port, so a variable given through setEnvironment overrides one of the
    // same name.
    env.insert(m_environment);
    m_process.setProcessEnvironment(env);
    m_process.setWorkingDirectory(m_dir.path());
    endWithThisProcess(m_process);
    m_process.start(program("QLKBServer"), {QStringLiteral("-service")});
    if (!m_process.waitForStarted(10000)) {
        m_error = QStringLiteral("QLKBServer did not start: ") + m_process.errorString();
        return false;
    }
    // Only this run's lines count: an earlier run said "Listening" too.
    const qsizetype runStart = log().size();
    const QDeadlineTimer deadline(30000);
    while (!deadline.hasExpired() && m_process.state() == QProcess::Running) {
        if (log().indexOf(QStringLiteral("Listening on port"), runStart) >= 0)
            return true;
        m_process.waitForReadyRead(100);
    }
    m_error = QStringLiteral("QLKBServer did not listen: ") + log().mid(runStart);
    // kill() leaves no half-started server behind before start() tries the next port.
    kill();
    return false;
}
