#pragma once
#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <functional>
#include <optional>

// A QLKBAppServer process, headless, on two free loopback ports. The program is copied into a folder of
// its own beside a board database made by make-board-db (it opens the database in its program folder)
// and started from another working folder. Its single-instance lock lives in a runtime folder of the
// test's. Stopped (SIGTERM, then kill) when destroyed. One test thread.
class AppServerProcess
{
public:
    // `sampleOrders`: rows of sample orders (0: none); `withDatabase` false leaves the program folder
    // without a database.
    explicit AppServerProcess(int sampleOrders = 20, bool withDatabase = true);
    ~AppServerProcess();

    void setEnvironment(const QString &name, const QString &value) { m_environment.insert(name, value); }
    // Starts and waits until it listens; false with error() when it does not.
    bool start();
    // Starts another instance in the same folders and waits for it to end: its exit code, with its
    // stderr in *output.
    int runSecondInstance(QString *output, const QProcessEnvironment &extra = {});
    int stop();

    quint16 tcpPort() const { return m_tcpPort; }
    quint16 httpPort() const { return m_httpPort; }
    bool running() const { return m_process.state() == QProcess::Running; }
    QString programFolder() const { return m_dir.filePath(QStringLiteral("program")); }
    QString workingFolder() const { return m_dir.filePath(QStringLiteral("work")); }
    QString databasePath() const { return programFolder() + QStringLiteral("/QLBillboard.db"); }
    // The server's resident memory in kB (-1 when it does not run).
    long residentKb() const;
    // How many descriptors the server holds open on its database file (one per open connection).
    int openDatabaseFiles() const;
    QString log();
    const QString &error() const { return m_error; }

private:
    QProcessEnvironment environment() const;

    QTemporaryDir m_dir;
    QProcess m_process;
    QProcessEnvironment m_environment;
    quint16 m_tcpPort = 0;
    quint16 m_httpPort = 0;
    QString m_error;
    QByteArray m_log;
};

// A TCP client of the mobile API speaking its frames.
class MobileTcpClient
{
public:
    bool connectTo(quint16 port);
    // Sends a request and waits for its answer; nullopt when the connection closed first.
    std::optional<QJsonObject> call(const QString &call, const QJsonArray &parameters = {});
    // Sends bytes as they are.
    void sendRaw(const QByteArray &bytes);
    // The next answer's JSON; nullopt when the connection closed first or nothing came within the time
    // (generous: it only ends a test that failed).
    std::optional<QJsonObject> readAnswer(int timeoutMs = 30000);
    // Whether the server closes the connection within the time.
    bool waitForClose(int timeoutMs = 30000);
    void close();
    // The client's own port of the connection (0 when not connected).
    quint16 localPort() const;
    ~MobileTcpClient() { close(); }

private:
    // Reads what has arrived within the time into the buffer; false when the connection is closed.
    bool receive(int timeoutMs);

    int m_fd = -1;
    bool m_closed = false;
    QByteArray m_buffer;
};

// One end of a TCP connection over IPv4 as the kernel lists it (/proc/net/tcp): its state (0 when it is
// not listed, else the kernel's number, kTcpEstablished for an open connection), the bytes sent and not
// yet acknowledged by the peer, and the bytes received and not yet read by the program.
inline constexpr int kTcpEstablished = 1;
inline constexpr int kTcpCloseWait = 8;
struct TcpEnd
{
    int state = 0;
    long unacknowledged = 0;
    long unread = 0;
};
TcpEnd tcpEnd(quint16 localPort, quint16 remotePort);

// Waits until `condition` holds, polling; false when it still does not after `timeoutMs` (generous: it
// only ends a test that failed).
bool eventually(const std::function<bool()> &condition, int timeoutMs = 30000);

// The rows of the packet an AS_GetRecords answer carries, and the first value of its first row.
inline QJsonArray rowsOf(const QJsonObject &answer)
{
    return answer.value("result").toArray().at(0).toObject().value("rows").toArray();
}
inline QJsonValue firstCell(const QJsonObject &answer)
{
    return rowsOf(answer).at(0).toArray().at(0);
}

// An HTTP answer: status, JSON body, and the session of its Pragma header.
struct HttpAnswer
{
    int status = 0;
    QJsonObject body;
    QString session;
};

// GET of a path on the server's HTTP port, with the session's Pragma header when `session` is given.
HttpAnswer httpGet(quint16 port, const QString &path, const QString &session = {});
// POST of {"_parameters": parameters} (or `rawBody` when given) to /datasnap/rest/TServerMethods1/<call>.
HttpAnswer httpCall(quint16 port, const QString &call, const QJsonArray &parameters,
                    const QString &session = {}, const std::optional<QByteArray> &rawBody = std::nullopt);
