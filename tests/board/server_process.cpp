/*
 * Runs the data server as a child process for tests. start() first builds a sample board database
 * with make-board-db in the temporary folder. It then launches QLKBServer -service there, passing
 * the port in QLKB_SERVER_PORT, and treats the server as up only once its standard error says it
 * is listening. The first start picks the port and later starts keep it, so kill() followed by
 * start() brings the server back at the same address.
 */
#include "server_process.h"

#include <QDeadlineTimer>
#include <QTcpServer>

namespace {

QString program(const char *name)
{
    // The folder comes from QLKB_BIN_DIR; when that is unset the path is just "/" plus the name.
    return qEnvironmentVariable("QLKB_BIN_DIR") + u'/' + QString::fromLatin1(name);
}

} // namespace

BoardServerProcess::BoardServerProcess(int sampleOrders) : m_sampleOrders(sampleOrders) {}

BoardServerProcess::~BoardServerProcess()
{
    kill();
}

void BoardServerProcess::kill()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        // Waits for the process to end, so a start() right after kill() reuses m_process only once
        // the old server is gone.
        m_process.waitForFinished(5000);
    }
}

bool BoardServerProcess::start()
{
    if (!m_databaseMade) {
        QProcess maker;
        maker.start(program("make-board-db"), {m_dir.filePath(QStringLiteral("QLBillboard.db")),
                                               QStringLiteral("--sample"), QString::number(m_sampleOrders)});
        if (!maker.waitForFinished(30000) || maker.exitCode() != 0) {
            m_error =
                QStringLiteral("make-board-db failed: ") + QString::fromUtf8(maker.readAllStandardError());
            return false;
        }
        m_databaseMade = true;
    }
    // A port is picked once and kept, so a restarted server is found where the board looks for it.
    const bool restart = m_port != 0;
    // A free port found by the probe can be taken before the server binds it, so a first start
    // tries up to five fresh ports. A restart must use its kept port and gets one attempt.
    for (int attempt = 0; attempt < (restart ? 1 : 5); ++attempt) {
        if (!restart) {
            QTcpServer probe;
            // Port 0 lets the system choose a free loopback port. The probe closes when it leaves
            // the scope, which frees that port for the server.
            probe.listen(QHostAddress::LocalHost, 0);
            m_port = probe.serverPort();
        }
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QLKB_SERVER_PORT"), QString::number(m_port));
        m_process.setProcessEnvironment(env);
        m_process.setWorkingDirectory(m_dir.path());
        m_process.start(program("QLKBServer"), {QStringLiteral("-service")});
        if (!m_process.waitForStarted(10000)) {
            m_error = QStringLiteral("QLKBServer did not start: ") + m_process.errorString();
            return false;
        }
        QByteArray log;
        const QDeadlineTimer deadline(15000);
        // Each wait is capped at 100 ms, so the deadline and the process state are checked often.
        while (!deadline.hasExpired() && m_process.state() == QProcess::Running) {
            log += m_process.readAllStandardError();
            if (log.contains("Listening on port"))
                return true;
            m_process.waitForReadyRead(100);
        }
        m_error = QStringLiteral("QLKBServer did not listen: ") + QString::fromUtf8(log);
        // The failed attempt is killed before the next one, and m_error keeps the last attempt's
        // log.
        kill();
    }
    return false;
}
