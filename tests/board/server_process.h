#pragma once
// A QLKBServer -service process for the board's tests: a board database made by make-board-db in a
// folder of its own, a fixed loopback port, and stop/start on that same port (a server going away and
// coming back). Stopped when destroyed.

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

class BoardServerProcess
{
public:
    explicit BoardServerProcess(int sampleOrders = 20);
    ~BoardServerProcess();

    // Makes the database (first call only), starts the server and waits until it listens.
    bool start();
    // Kills the server at once, as a crash or a power cut would.
    void kill();

    quint16 port() const { return m_port; }
    const QString &error() const { return m_error; }

private:
    QTemporaryDir m_dir;
    QProcess m_process;
    quint16 m_port = 0;
    int m_sampleOrders;
    bool m_databaseMade = false;
    QString m_error;
};
