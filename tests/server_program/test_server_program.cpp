// QLKBServer started the way an operator starts it: a real process in desktop mode (offscreen, or on
// $DISPLAY with $QLKB_GRAB_DIR set, which also saves a screen picture), a real board database, real
// board sessions on loopback.
#include "net/board_session.h"
#include "server_process.h"
#include "test_support/session_waits.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <vector>

namespace {

// Far longer than any wait here takes on a loaded machine; a wait that ends only with it is a fault.
constexpr int kWaitMs = 30000;

QString bin(const char *name)
{
    return qEnvironmentVariable("QLKB_BIN_DIR") + u'/' + QLatin1StringView(name);
}

bool listening(quint16 port)
{
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), port);
    return socket.waitForConnected(kWaitMs);
}

bool waitUntil(const std::function<bool()> &condition, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        if (condition())
            return true;
        QTest::qWait(50);
    }
    return condition();
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// One installation: a folder with the board database and the settings file, a private runtime
// folder for the single-instance lock, a free port.
class Installation
{
public:
    Installation()
    {
        QDir(m_dir.path()).mkpath(QStringLiteral("runtime"));
        QFile::setPermissions(runtime(),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QProcess maker;
        maker.start(bin("make-board-db"), {m_dir.filePath(QStringLiteral("QLBillboard.db"))});
        m_madeDatabase = maker.waitForFinished(30000) && maker.exitCode() == 0;
        m_port = freeLoopbackPort();
    }

    bool madeDatabase() const { return m_madeDatabase; }
    quint16 port() const { return m_port; }
    // The port the next start listens on.
    void setPort(quint16 port) { m_port = port; }
    QString runtime() const { return m_dir.filePath(QStringLiteral("runtime")); }
    QString settingsPath() const { return m_dir.filePath(QStringLiteral("QLKBServer.ini")); }
    QString unitFolder() const { return m_dir.path(); }

    void writeSettings(const QByteArray &text) const
    {
        QFile file(settingsPath());
        file.open(QIODevice::WriteOnly);
        file.write(text);
    }

    std::unique_ptr<QProcess> start(const QStringList &arguments = {}) const
    {
        auto process = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        const bool onScreen =
            env.contains(QStringLiteral("QLKB_GRAB_DIR")) && env.contains(QStringLiteral("DISPLAY"));
        if (!onScreen)
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime());
        env.insert(QStringLiteral("QLKB_SERVER_SETTINGS"), settingsPath());
        env.insert(QStringLiteral("QLKB_SERVER_PORT"), QString::number(m_port));
        env.insert(QStringLiteral("QLKB_SYSTEMD_UNIT_DIR"), unitFolder());
        env.insert(QStringLiteral("QLKB_NOTICE_TIMEOUT_MS"), QStringLiteral("300"));
        process->setProcessEnvironment(env);
        process->setWorkingDirectory(m_dir.path());
        endWithThisProcess(*process);
        process->start(bin("QLKBServer"), arguments);
        process->waitForStarted(kWaitMs);
        return process;
    }

    // Starts the program with the settings' automatic start and waits until it listens. A port another
    // test took since it was picked ends that start with its error; the next try picks another port.
    std::unique_ptr<QProcess> startListening(QByteArray *errors)
    {
        for (int attempt = 0; attempt < 5; ++attempt) {
            auto process = start();
            if (waitUntil([&] { return process->state() != QProcess::Running || listening(m_port); },
                          kWaitMs) &&
                process->state() == QProcess::Running)
                return process;
            process->kill();
            process->waitForFinished(kWaitMs);
            *errors += process->readAllStandardError();
            m_port = freeLoopbackPort();
        }
        return nullptr;
    }

private:
    QTemporaryDir m_dir;
    quint16 m_port = 0;
    bool m_madeDatabase = false;
};

void grabScreen(const QString &name)
{
    const QString dir = qEnvironmentVariable("QLKB_GRAB_DIR");
    if (dir.isEmpty() || qEnvironmentVariableIsEmpty("DISPLAY"))
        return;
    QTest::qWait(300); // the window shows what it was just told
    QProcess::execute(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"),
                                                 QDir(dir).filePath(name + QStringLiteral(".png"))});
}

} // namespace

class ServerProgramTest : public QObject
{
    Q_OBJECT

private slots:
    void servesBoardsAndRunsOnlyOnce()
    {
        Installation site;
        QVERIFY(site.madeDatabase());
        site.writeSettings("[Server]\nAutoStart=1\n");
        QByteArray errors;
        auto first = site.startListening(&errors);
        QVERIFY2(first, errors.constData());

        std::vector<std::unique_ptr<qlkb::net::BoardSession>> boards;
        for (int i = 0; i < 2; ++i) {
            boards.push_back(std::make_unique<qlkb::net::BoardSession>());
            boards.back()->connectToServer(QStringLiteral("127.0.0.1"), site.port(), kWaitMs);
            QVERIFY(qlkb::test::waitForLogin(*boards.back(), kWaitMs));
        }
        grabScreen(QStringLiteral("qlkbserver-two-boards"));

        // A second start says so and ends; the first keeps serving.
        auto second = site.start();
        QVERIFY(second->waitForFinished(kWaitMs));
        QCOMPARE(second->exitCode(), 1);
        QVERIFY(second->readAllStandardError().contains("The Service is already running"));
        QVERIFY(boards.front()->isLoggedIn());

        // A killed server leaves its lock behind; the next start is not blocked by it.
        first->kill();
        QVERIFY(first->waitForFinished(kWaitMs));
        QVERIFY(waitUntil([&] { return !listening(site.port()); }, kWaitMs));
        auto third = site.startListening(&errors);
        QVERIFY2(third, errors.constData());
        third->kill();
        third->waitForFinished(kWaitMs);
    }

    void aFailedAutomaticStartIsShownAndEndsTheProgram()
    {
        Installation site;
        QVERIFY(site.madeDatabase());
        site.writeSettings("[Server]\nAutoStart=1\n");
        QTcpServer taken;
        QVERIFY(taken.listen(QHostAddress::Any, 0));
        site.setPort(taken.serverPort());
        auto server = site.start();
        // The error box closes by itself: nobody may be there to click it.
        QVERIFY(server->waitForFinished(kWaitMs));
        QCOMPARE(server->exitCode(), 1);
        QVERIFY(!server->readAllStandardError().trimmed().isEmpty());
    }

    void clearRegResetsTheSettingsBeforeTheyAreRead()
    {
        Installation site;
        QVERIFY(site.madeDatabase());
        site.writeSettings("[Server]\nAutoStart=1\nLogging=1\nBindIP=1\n");
        auto server = site.start({QStringLiteral("-xCLEARREGx")});
        QVERIFY(waitUntil([&] { return readFile(site.settingsPath()).contains("Port=9000"); }, kWaitMs));
        const QByteArray settings = readFile(site.settingsPath());
        QVERIFY(settings.contains("AutoStart=0"));
        QVERIFY(settings.contains("Logging=0"));
        QVERIFY(settings.contains("IpAddress=127.0.0.1"));
        QVERIFY(settings.contains("BindIP=1"));
        // Reset to no automatic start: the server stays stopped while the program runs. The program
        // decides that in the same step that wrote the file (ServerDesktop's own test checks that step);
        // here the switch is seen to reach it.
        QCOMPARE(server->state(), QProcess::Running);
        QVERIFY(!listening(site.port()));
        server->kill();
        server->waitForFinished(kWaitMs);
    }

    void installAndUninstallTheSystemdUnit()
    {
        Installation site;
        const QString unit = QDir(site.unitFolder()).filePath(QStringLiteral("QLKBServer.service"));
        auto install = site.start({QStringLiteral("/install")});
        QVERIFY(install->waitForFinished(kWaitMs));
        QCOMPARE(install->exitCode(), 0);
        QVERIFY(install->readAllStandardOutput().contains("installed"));
        const QByteArray text = readFile(unit);
        QVERIFY2(text.contains("ExecStart=\"" + QFileInfo(bin("QLKBServer")).canonicalFilePath().toUtf8() +
                               "\" -service"),
                 text);
        QVERIFY(
            text.contains("WorkingDirectory=" + QFileInfo(site.unitFolder()).canonicalFilePath().toUtf8()));

        auto uninstall = site.start({QStringLiteral("-UnInstall")});
        QVERIFY(uninstall->waitForFinished(kWaitMs));
        QCOMPARE(uninstall->exitCode(), 0);
        QVERIFY(!QFile::exists(unit));

        auto again = site.start({QStringLiteral("-uninstall")});
        QVERIFY(again->waitForFinished(kWaitMs));
        QCOMPARE(again->exitCode(), 1);
        QVERIFY(again->readAllStandardError().contains("not installed"));
    }
};

QTEST_GUILESS_MAIN(ServerProgramTest)
#include "test_server_program.moc"
