// A queued sink: lines logged on other threads and on the receiver's own arrive on the receiver's thread,
// in the order they were logged; none arrives after the receiver has gone.
#include "log/message_handler.h"
#include "log/queued_sink.h"
#include "test_support/waits.h"

#include <QLoggingCategory>
#include <QStringList>
#include <QTest>
#include <QThread>

#include <memory>

using qlkb::log::Route;
using qlkb::test::kWaitMs;

namespace {
Q_LOGGING_CATEGORY(lcQueued, "qlkb.test.queued")

// The receiver's log: every line with the thread it arrived on.
struct Received
{
    QStringList lines;
    QList<QThread *> threads;

    qlkb::log::Sink target()
    {
        return [this](const QString &text) {
            lines << text;
            threads << QThread::currentThread();
        };
    }
};
} // namespace

class TestQueuedSink : public QObject
{
    Q_OBJECT
private slots:
    void linesFromAnotherThreadArriveOnTheMainThreadInOrder()
    {
        QObject receiver;
        Received got;
        Route route("qlkb.test.queued", qlkb::log::queuedTo(&receiver, got.target()));
        constexpr int kLines = 500;
        std::unique_ptr<QThread> worker(QThread::create([] {
            for (int i = 0; i < kLines; ++i)
                qCInfo(lcQueued, "worker %d", i);
        }));
        worker->start();
        QVERIFY(worker->wait(kWaitMs));
        // A line of the main thread logged after the worker's comes after them.
        qCInfo(lcQueued, "main");
        QVERIFY(got.lines.isEmpty()); // nothing is handed over outside the main thread's event loop
        QTRY_COMPARE_WITH_TIMEOUT(got.lines.size(), kLines + 1, kWaitMs);
        QStringList expected;
        for (int i = 0; i < kLines; ++i)
            expected << QStringLiteral("worker %1").arg(i);
        expected << QStringLiteral("main");
        QCOMPARE(got.lines, expected);
        for (QThread *thread : std::as_const(got.threads))
            QCOMPARE(thread, QThread::currentThread());
    }

    // Lines that wait when the receiver goes are dropped, not handed to a target that may be gone.
    void linesWaitingForAGoneReceiverAreDropped()
    {
        Received got;
        {
            auto receiver = std::make_unique<QObject>();
            Route route("qlkb.test.queued", qlkb::log::queuedTo(receiver.get(), got.target()));
            qCInfo(lcQueued, "waiting");
        }
        // A line posted after it shows that the event loop has run past the dropped one.
        QObject later;
        Route route("qlkb.test.queued", qlkb::log::queuedTo(&later, got.target()));
        qCInfo(lcQueued, "after");
        QTRY_COMPARE_WITH_TIMEOUT(got.lines, QStringList{QStringLiteral("after")}, kWaitMs);
    }
};

QTEST_GUILESS_MAIN(TestQueuedSink)
#include "test_queued_sink.moc"
