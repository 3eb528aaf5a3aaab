#pragma once
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

// A QLKBServer -service process on a free loopback port, serving a fresh board database made by
// make-board-db in a folder of its own. Stopped (SIGTERM, then kill) when destroyed.
class ServerProcess
{
public:
    explicit ServerProcess(int sampleOrders = 0);
    ~ServerProcess();

    // Starts the server and waits until it listens. False (with a message in error()) when it does not.
    bool start();
    quint16 port() const { return m_port; }
    QString databasePath() const { return m_dir.filePath(QStringLiteral("QLBillboard.db")); }
    const QString &error() const { return m_error; }
    // Everything the server wrote to stderr so far.
    QString log();
    // Asks the server to stop (SIGTERM) and waits for it; its exit code, or -1 when it had to be killed.
    int stop();

private:
    QTemporaryDir m_dir;
    QProcess m_process;
    quint16 m_port = 0;
    int m_sampleOrders;
    QString m_error;
    QByteArray m_log;
};

// A port nothing listens on right now.
quint16 freeLoopbackPort();
