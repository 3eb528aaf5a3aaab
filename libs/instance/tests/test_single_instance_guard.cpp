#include "instance/single_instance_guard.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

using qlkb::instance::SingleInstanceGuard;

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
        QVERIFY(first->waitForReadyRead(10000));
        QCOMPARE(first->readAll().trimmed(), QByteArray("held"));

        SingleInstanceGuard second(QStringLiteral("QLKBServer"));
        QCOMPARE(second.acquire(), SingleInstanceGuard::Result::AlreadyRunning);
        QCOMPARE(second.lockFilePath(), m_runtime.filePath(QStringLiteral("QLKBServer.lock")));

        QProcess *third = startHolder();
        QVERIFY(third->waitForFinished(10000));
        QCOMPARE(third->readAll().trimmed(), QByteArray("busy"));

        // A killed holder leaves its lock file behind; the next start takes it over.
        first->kill();
        QVERIFY(first->waitForFinished(10000));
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
