#pragma once
#include "net/board_session.h"
#include "test_support/ports.h"

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <memory>

// A QLKBServer -service process on a loopback port, serving a board database made by make-board-db in a
// folder of its own. It can go away (stop(), kill()) and come back (start() again) on the same port
// with the same database. Stopped (SIGTERM, then kill) when destroyed. Not thread-safe; one test thread.
class ServerProcess
{
public:
    // `sampleOrders`: rows of sample orders in the database (0: none).
    explicit ServerProcess(int sampleOrders = 0);
    ~ServerProcess();

    // Makes the database (first call only), starts the server and waits until it listens. The first
    // start picks a free port (trying a few: another test may bind it first); later starts use that port
    // again, so clients find a restarted server where they look for it. False (with a message in
    // error()) when the server does not listen.
    bool start();
    // An environment variable the server gets from its next start on (e.g. QLKB_SERVER_SESSIONS).
    void setEnvironment(const QString &name, const QString &value) { m_environment.insert(name, value); }
    quint16 port() const { return m_port; }
    // The running server's process id (0 when it does not run).
    qint64 processId() const { return m_process.processId(); }
    // The running server's resident memory in kB (-1 when it does not run).
    long residentKb() const;
    QString databasePath() const { return m_dir.filePath(QStringLiteral("QLBillboard.db")); }
    const QString &error() const { return m_error; }
    // Everything the server wrote to stderr so far, over all its starts.
    QString log();
    // Asks the server to stop (SIGTERM) and waits for it; its exit code, or -1 when it had to be killed.
    int stop();
    // Kills the server at once, as a crash or a power cut would.
    void kill();

private:
    bool makeDatabase();
    bool launchAndWaitForListening();

    QTemporaryDir m_dir;
    QProcess m_process;
    quint16 m_port = 0;
    int m_sampleOrders;
    QProcessEnvironment m_environment;
    bool m_databaseMade = false;
    QString m_error;
    QByteArray m_log;
};

// A board session starting to connect to the server at `port` on loopback with `login`; each request
// times out after requestTimeoutMs.
std::unique_ptr<qlkb::net::BoardSession> connectBoard(quint16 port, const qlkb::net::LoginData &login = {},
                                                      int requestTimeoutMs = 20000);

// The resident memory of process `pid` in kB, -1 when it cannot be read.
long residentKb(qint64 pid);

using qlkb::test::freeLoopbackPort;

// Makes a program that `process` starts end when this test process ends, also when the test aborts or
// is killed, so that no server is left running behind a failed test. Call before start().
void endWithThisProcess(QProcess &process);
