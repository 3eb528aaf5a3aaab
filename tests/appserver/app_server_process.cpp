#include "app_server_process.h"

#include "appserver_core/frame_codec.h"
#include "test_support/ports.h"
#include "test_support/programs.h"

#include <httplib.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QThread>

#include <arpa/inet.h>
#include <csignal>
#include <netinet/in.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Runs make-board-db on path, adding --sample N only when N is positive; a 60 s timeout or a
// nonzero exit writes the tool's stderr into error.
bool makeDatabase(const QString &path, int sampleOrders, QString *error)
{
    QProcess maker;
    QStringList args{path};
    if (sampleOrders > 0)
        args << QStringLiteral("--sample") << QString::number(sampleOrders);
    maker.start(qlkb::test::programPath(QStringLiteral("make-board-db")), args);
    if (!maker.waitForFinished(60000) || maker.exitCode() != 0) {
        *error = QStringLiteral("make-board-db failed: ") + QString::fromUtf8(maker.readAllStandardError());
        return false;
    }
    return true;
}

} // namespace

AppServerProcess::AppServerProcess(int sampleOrders, bool withDatabase)
{
    QDir(m_dir.path()).mkpath(QStringLiteral("program"));
    QDir(m_dir.path()).mkpath(QStringLiteral("work"));
    QDir(m_dir.path()).mkpath(QStringLiteral("run"));
    // The run folder becomes XDG_RUNTIME_DIR below, and the XDG rules require a runtime directory
    // to be readable and writable by its owner alone.
    QFile::setPermissions(m_dir.filePath(QStringLiteral("run")),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const QString source = qlkb::test::programPath(QStringLiteral("QLKBAppServer"));
    const QString target = programFolder() + QStringLiteral("/QLKBAppServer");
    // A hard link where the file system allows it, else a copy: the program finds its database beside
    // its real file, so a symbolic link would not do.
    if (::link(QFile::encodeName(source).constData(), QFile::encodeName(target).constData()) != 0 &&
        !QFile::copy(source, target))
        m_error = QStringLiteral("cannot copy ") + source;
    // No database is made after a failed copy; makeDatabase reports through m_error, which start()
    // checks before doing anything.
    if (withDatabase && m_error.isEmpty())
        makeDatabase(databasePath(), sampleOrders, &m_error);
    // Two separate calls can return the same port, so start() draws new ones when they are equal.
    m_tcpPort = qlkb::test::freeLoopbackPort();
    m_httpPort = qlkb::test::freeLoopbackPort();
}

AppServerProcess::~AppServerProcess()
{
    stop();
}

QProcessEnvironment AppServerProcess::environment() const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QLKB_APPSERVER_HEADLESS"), QStringLiteral("1"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_dir.filePath(QStringLiteral("run")));
    env.insert(QStringLiteral("QLKB_APPSERVER_TCP_PORT"), QString::number(m_tcpPort));
    env.insert(QStringLiteral("QLKB_APPSERVER_HTTP_PORT"), QString::number(m_httpPort));
    // Variables in m_environment go in last, so they override the defaults above.
    env.insert(m_environment);
    return env;
}

bool AppServerProcess::start()
{
    if (!m_error.isEmpty())
        return false;
    // Up to five tries, with new ports on each retry, in case a port that looked free is taken
    // before the server binds it.
    for (int attempt = 0; attempt < 5; ++attempt) {
        if (attempt > 0 || m_httpPort == m_tcpPort) {
            m_tcpPort = qlkb::test::freeLoopbackPort();
            m_httpPort = qlkb::test::freeLoopbackPort();
        }
        m_process.setProcessEnvironment(environment());
        m_process.setWorkingDirectory(workingFolder());
        // PR_SET_PDEATHSIG sends SIGTERM to the server if the test process dies, so a crashed run
        // leaves no server behind.
        m_process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
        m_process.start(programFolder() + QStringLiteral("/QLKBAppServer"), {});
        if (!m_process.waitForStarted(10000)) {
            m_error = QStringLiteral("QLKBAppServer did not start: ") + m_process.errorString();
            return false;
        }
        // Only log text after this offset counts, so a listening message from an earlier attempt
        // cannot satisfy this one.
        const qsizetype runStart = log().size();
        const QDeadlineTimer deadline(30000);
        // Polls stderr in 100 ms steps for up to 30 s while the server is still running.
        while (!deadline.hasExpired() && m_process.state() == QProcess::Running) {
            if (log().indexOf(QStringLiteral("Listening on TCP port"), runStart) >= 0)
                return true;
            m_process.waitForReadyRead(100);
        }
        m_process.waitForFinished(2000);
        // The message holds only this attempt's output.
        m_error = QStringLiteral("QLKBAppServer did not listen: ") + log().mid(runStart);
        // A server still running without listening has hung rather than lost a port: it is killed
        // and the loop gives up; only an exited server leads to another try.
        if (m_process.state() == QProcess::Running) {
            m_process.kill();
            m_process.waitForFinished(5000);
            return false;
        }
        // A port taken by someone else meanwhile: try others.
    }
    return false;
}

// Starts a second server with the same folders, ports and environment plus extra, and waits up to
// 30 s for it to end. It returns the exit code and puts stderr in output; a hang or crash gives
// -1.
int AppServerProcess::runSecondInstance(QString *output, const QProcessEnvironment &extra)
{
    QProcess second;
    QProcessEnvironment env = environment();
    env.insert(extra);
    second.setProcessEnvironment(env);
    second.setWorkingDirectory(workingFolder());
    second.start(programFolder() + QStringLiteral("/QLKBAppServer"), {});
    if (!second.waitForFinished(30000)) {
        second.kill();
        second.waitForFinished(5000);
        return -1;
    }
    *output = QString::fromUtf8(second.readAllStandardError());
    return second.exitStatus() == QProcess::NormalExit ? second.exitCode() : -1;
}

// Sends SIGTERM first so the server can shut down on its own, and after 30 s kills it and returns
// -1; when nothing is running, the last exit code is returned.
int AppServerProcess::stop()
{
    if (m_process.state() == QProcess::NotRunning)
        return m_process.exitCode();
    ::kill(static_cast<pid_t>(m_process.processId()), SIGTERM);
    if (m_process.waitForFinished(30000)) {
        // Drains the remaining stderr into m_log so the full log stays readable after exit.
        log();
        return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1;
    }
    m_process.kill();
    m_process.waitForFinished(5000);
    return -1;
}

// Reads VmRSS from /proc/<pid>/status: a line "VmRSS:   12345 kB" gives 12345. It returns -1 when
// the process is not running, the file cannot be opened or the line is absent.
long AppServerProcess::residentKb() const
{
    QFile status(QStringLiteral("/proc/%1/status").arg(m_process.processId()));
    if (m_process.state() != QProcess::Running || !status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    return -1;
}

// Counts the descriptors in /proc/<pid>/fd that link to the database; the path is made canonical
// because those links hold resolved paths.
int AppServerProcess::openDatabaseFiles() const
{
    const QDir fds(QStringLiteral("/proc/%1/fd").arg(m_process.processId()));
    const QString database = QFileInfo(databasePath()).canonicalFilePath();
    int count = 0;
    for (const QFileInfo &fd : fds.entryInfoList(QDir::System | QDir::Files | QDir::NoDotAndDotDot))
        if (fd.symLinkTarget() == database)
            ++count;
    return count;
}

// m_log only grows, so offsets taken from an earlier call, such as runStart, stay valid.
QString AppServerProcess::log()
{
    m_log += m_process.readAllStandardError();
    return QString::fromUtf8(m_log);
}

// Opens a blocking loopback connection and clears the closed flag and buffered bytes, so a reused
// client cannot read leftovers from its previous connection; false if socket or connect fails.
bool MobileTcpClient::connectTo(quint16 port)
{
    close();
    m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    m_closed = false;
    m_buffer.clear();
    return m_fd >= 0 && ::connect(m_fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
}

// Safe to call repeatedly, since m_fd is set to -1 after closing.
void MobileTcpClient::close()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

// Returns 0 when there is no socket or getsockname fails.
quint16 MobileTcpClient::localPort() const
{
    sockaddr_in address{};
    socklen_t length = sizeof address;
    if (m_fd < 0 || ::getsockname(m_fd, reinterpret_cast<sockaddr *>(&address), &length) != 0)
        return 0;
    return ntohs(address.sin_port);
}

// MSG_NOSIGNAL makes a send to a closed peer return an error instead of raising SIGPIPE, which
// would end the test process.
void MobileTcpClient::sendRaw(const QByteArray &bytes)
{
    const char *data = bytes.constData();
    std::size_t left = static_cast<std::size_t>(bytes.size());
    while (left > 0) {
        const ssize_t n = ::send(m_fd, data, left, MSG_NOSIGNAL);
        if (n <= 0)
            return; // the server closed: the answer tells
        data += n;
        left -= static_cast<std::size_t>(n);
    }
}

// The request is a compact JSON object with call and _parameters, framed by encodeFrame, and the
// answer is read with readAnswer's default timeout.
std::optional<QJsonObject> MobileTcpClient::call(const QString &call, const QJsonArray &parameters)
{
    const QJsonObject request{{QStringLiteral("call"), call}, {QStringLiteral("_parameters"), parameters}};
    sendRaw(qlkb::appserver::encodeFrame(QJsonDocument(request).toJson(QJsonDocument::Compact)));
    return readAnswer();
}

// Waits up to timeoutMs and appends one read of at most 64 KiB to m_buffer. It returns false only
// when recv reports a close or an error, which is remembered; a poll timeout or poll error returns
// true.
bool MobileTcpClient::receive(int timeoutMs)
{
    if (m_closed)
        return false;
    pollfd fd{m_fd, POLLIN, 0};
    if (::poll(&fd, 1, timeoutMs) <= 0)
        return true;
    char chunk[65536];
    const ssize_t n = ::recv(m_fd, chunk, sizeof chunk, 0);
    if (n <= 0) {
        m_closed = true;
        return false;
    }
    m_buffer.append(chunk, n);
    return true;
}

// Each frame is a 4-byte header followed by its body, and frameLength decoding the header to
// nullopt ends the read. Once a whole frame is buffered it is removed and decoded, and later bytes
// stay for the next answer; a header giving 10 needs 14 buffered bytes.
std::optional<QJsonObject> MobileTcpClient::readAnswer(int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        if (m_buffer.size() >= 4) {
            const auto length =
                qlkb::appserver::frameLength(reinterpret_cast<const unsigned char *>(m_buffer.constData()));
            if (!length)
                return std::nullopt;
            if (m_buffer.size() >= 4 + static_cast<qsizetype>(*length)) {
                const QByteArray body = m_buffer.mid(4, *length);
                m_buffer.remove(0, 4 + *length);
                return QJsonDocument::fromJson(qlkb::appserver::decodeFrameBody(body)).object();
            }
        }
        // The max with 1 keeps poll from being given 0 or -1, which would mean no wait at all or
        // waiting forever.
        if (deadline.hasExpired() ||
            !receive(static_cast<int>(std::max<qint64>(1, deadline.remainingTime()))))
            return std::nullopt;
    }
}

// Returns true once the peer closes within the timeout. receive returns true on each idle 100 ms
// poll, and any data that arrives is buffered, not discarded.
bool MobileTcpClient::waitForClose(int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired())
        if (!receive(100))
            return true;
    return false;
}

// Matches only the local and remote ports, as upper-case hex padded to four digits, so port 50000
// becomes ":C350". Entries in TIME_WAIT are skipped; a match gives its state and queue sizes, and
// no match or an unreadable table gives a default TcpEnd.
TcpEnd tcpEnd(quint16 localPort, quint16 remotePort)
{
    // Lines: "sl local_address rem_address st tx_queue:rx_queue ...", addresses as HEX_IP:HEX_PORT.
    QFile table(QStringLiteral("/proc/net/tcp"));
    if (!table.open(QIODevice::ReadOnly))
        return {};
    const QByteArray local = ':' + QByteArray::number(localPort, 16).toUpper().rightJustified(4, '0');
    const QByteArray remote = ':' + QByteArray::number(remotePort, 16).toUpper().rightJustified(4, '0');
    constexpr int kTimeWait = 6; // an earlier connection of the same ports, already ended
    for (const QByteArray &line : table.readAll().split('\n')) {
        // simplified collapses the leading and repeated spaces, so the sl column is field 0.
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() < 5 || !fields.at(1).endsWith(local) || !fields.at(2).endsWith(remote))
            continue;
        TcpEnd end;
        end.state = fields.at(3).toInt(nullptr, 16);
        if (end.state == kTimeWait)
            continue;
        const QList<QByteArray> queues = fields.at(4).split(':');
        // value() yields an empty array for a missing part, which parses as 0.
        end.unacknowledged = queues.value(0).toLong(nullptr, 16);
        end.unread = queues.value(1).toLong(nullptr, 16);
        return end;
    }
    return {};
}

// Checks every 10 ms and once more after the deadline, so a condition that became true during the
// last sleep still counts.
bool eventually(const std::function<bool()> &condition, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        if (condition())
            return true;
        QThread::msleep(10);
    }
    return condition();
}

namespace {

// A failed request keeps the default HttpAnswer; a body that is not a JSON object gives an empty
// object, and the session is the text after the 10 characters of "dssession=".
HttpAnswer answerOf(const httplib::Result &result)
{
    HttpAnswer answer;
    if (!result)
        return answer;
    answer.status = result->status;
    answer.body = QJsonDocument::fromJson(QByteArray::fromStdString(result->body)).object();
    const QString pragma = QString::fromStdString(result->get_header_value("Pragma"));
    if (pragma.startsWith(QStringLiteral("dssession=")))
        answer.session = pragma.mid(10);
    return answer;
}

httplib::Headers headersFor(const QString &session)
{
    httplib::Headers headers;
    if (!session.isEmpty())
        headers.emplace("Pragma", "dssession=" + session.toStdString());
    return headers;
}

} // namespace

// Uses a new client for each request, with a 30 s read timeout.
HttpAnswer httpGet(quint16 port, const QString &path, const QString &session)
{
    httplib::Client client("127.0.0.1", port);
    client.set_read_timeout(30);
    return answerOf(client.Get(path.toStdString(), headersFor(session)));
}

HttpAnswer httpCall(quint16 port, const QString &call, const QJsonArray &parameters, const QString &session,
                    const std::optional<QByteArray> &rawBody)
{
    httplib::Client client("127.0.0.1", port);
    client.set_read_timeout(30);
    // A given rawBody is sent unchanged in place of the object built from parameters.
    const QByteArray body = rawBody ? *rawBody
                                    : QJsonDocument(QJsonObject{{QStringLiteral("_parameters"), parameters}})
                                          .toJson(QJsonDocument::Compact);
    // The call name is appended to the fixed REST path and the body is posted as application/json.
    return answerOf(client.Post(("/datasnap/rest/TServerMethods1/" + call).toStdString(), headersFor(session),
                                body.toStdString(), "application/json"));
}
