#include "instance/single_instance_guard.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

using qlkb::instance::SingleInstanceGuard;

namespace {

// The longest a test waits for a holder process; a holder on an idle machine answers far sooner.
constexpr int kPatienceMs = 30000;

// The line a holder prints once it has tried the lock ("held" or "busy"); empty when none comes in time.
QByteArray answerOf(QProcess *holder)
{
    const QDeadlineTimer deadline(kPatienceMs);
    while (!holder->canReadLine() && !deadline.hasExpired())
        holder->waitForReadyRead(int(std::max<qint64>(1, deadline.remainingTime())));
    return holder->readLine().trimmed();
}

} // namespace

// Real processes hold the lock; the runtime folder is a private temporary folder.
class SingleInstanceTest : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_runtime;

    QProcess *startHolder()
    {
        auto *holder = new QProcess(this);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime.path());
        holder->setProcessEnvironment(env);
        holder->start(QStringLiteral(INSTANCE_HOLDER), {QStringLiteral("QLKBServer")});
        return holder;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_runtime.isValid());
        qputenv("XDG_RUNTIME_DIR", m_runtime.path().toLocal8Bit());
    }

    void secondInstanceIsRefusedWhileTheFirstLives()
    {
        QProcess *first = startHolder();
        QCOMPARE(answerOf(first), QByteArray("held"));

        SingleInstanceGuard second(QStringLiteral("QLKBServer"));
        QCOMPARE(second.acquire(), SingleInstanceGuard::Result::AlreadyRunning);
        QCOMPARE(second.lockFilePath(), m_runtime.filePath(QStringLiteral("QLKBServer.lock")));

        QProcess *third = startHolder();
        QCOMPARE(answerOf(third), QByteArray("busy"));
        QVERIFY(third->waitForFinished(kPatienceMs));

        // A killed holder leaves its lock file behind; the next start takes it over.
        first->kill();
        QVERIFY(first->waitForFinished(kPatienceMs));
        QVERIFY(QFile::exists(second.lockFilePath()));
        QCOMPARE(second.acquire(), SingleInstanceGuard::Result::Acquired);
    }

    void otherServiceNamesDoNotCollide()
    {
        SingleInstanceGuard a(QStringLiteral("BoardA"));
        SingleInstanceGuard b(QStringLiteral("BoardB"));
        QCOMPARE(a.acquire(), SingleInstanceGuard::Result::Acquired);
        QCOMPARE(b.acquire(), SingleInstanceGuard::Result::Acquired);
    }

    void anUnusableFolderIsReportedNotMistakenForARunningServer()
    {
        SingleInstanceGuard guard(QStringLiteral("QLKBServer"),
                                  m_runtime.filePath(QStringLiteral("missing/deeper")));
        QCOMPARE(guard.acquire(), SingleInstanceGuard::Result::Unavailable);
        QVERIFY(!guard.errorText().isEmpty());
    }
};

QTEST_GUILESS_MAIN(SingleInstanceTest)
#include "test_single_instance_guard.moc"
