/*
 * Tests StopSignals with real signals sent to this process: each signal must reach received on the
 * thread that made the object, several signals must arrive in order, and the earlier handling must
 * be back once the object is destroyed. Each test makes its StopSignals on the stack, so the
 * handlers stay in place only for that test.
 */
#include "process/stop_signals.h"

#include "test_support/waits.h"

#include <QSignalSpy>
#include <QThread>
#include <QtTest>

#include <csignal>

#include <unistd.h>

using qlkb::process::StopSignals;

class StopSignalsTest : public QObject
{
    Q_OBJECT

private slots:
    // Runs the delivery test once for each stop signal.
    void signalSentToTheProcessArrivesOnTheMainThread_data()
    {
        QTest::addColumn<int>("signalNumber");
        QTest::newRow("SIGTERM") << int(SIGTERM);
        QTest::newRow("SIGINT") << int(SIGINT);
    }

    void signalSentToTheProcessArrivesOnTheMainThread()
    {
        QFETCH(int, signalNumber);
        StopSignals stop;
        QList<int> numbers;
        QThread *receivingThread = nullptr;
        // The lambda records the number and the thread it ran on; both locals outlive the wait
        // below.
        connect(&stop, &StopSignals::received, this, [&](int number) {
            numbers.append(number);
            receivingThread = QThread::currentThread();
        });

        // kill aims at the process, not at a thread, so the handler may run on any thread; the
        // emission must still come from this thread's event loop.
        QCOMPARE(::kill(::getpid(), signalNumber), 0);

        // The QTRY wait spins the event loop, which is what lets the notifier fire.
        QTRY_COMPARE_WITH_TIMEOUT(numbers.size(), 1, qlkb::test::kWaitMs);
        QCOMPARE(numbers.first(), signalNumber);
        QCOMPARE(receivingThread, QThread::currentThread());
    }

    // Signals that come before the event loop looks are each told, in order (raise() delivers each to
    // this thread before it returns).
    void signalsBeforeTheLoopRunsAreToldInOrder()
    {
        StopSignals stop;
        QSignalSpy spy(&stop, &StopSignals::received);

        QCOMPARE(::raise(SIGTERM), 0);
        QCOMPARE(::raise(SIGINT), 0);

        QTRY_COMPARE_WITH_TIMEOUT(spy.size(), 2, qlkb::test::kWaitMs);
        QCOMPARE(spy.at(0).at(0).toInt(), int(SIGTERM));
        QCOMPARE(spy.at(1).at(0).toInt(), int(SIGINT));
    }

    void handlingBeforeIsBackAfterwards()
    {
        // SIGTERM is first set to ignored, giving a known handling to look for after the
        // destructor puts it back.
        struct sigaction ignore = {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        struct sigaction original = {};
        QCOMPARE(::sigaction(SIGTERM, &ignore, &original), 0);

        {
            StopSignals stop;
            struct sigaction during = {};
            ::sigaction(SIGTERM, nullptr, &during);
            // While stop lives, SIGTERM must go to its handler and not be ignored.
            QVERIFY(during.sa_handler != SIG_IGN);
        }

        struct sigaction after = {};
        ::sigaction(SIGTERM, &original, &after);
        // This call restores the test's original handling and reports the handling just before it,
        // which must be the ignore this test set.
        QVERIFY(after.sa_handler == SIG_IGN);
    }
};

QTEST_GUILESS_MAIN(StopSignalsTest)
#include "test_stop_signals.moc"
