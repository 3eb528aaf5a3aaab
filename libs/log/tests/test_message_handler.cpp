// The message handler: a category's messages reach its route's sink as they were written, from any
// thread, one at a time; other categories and ended routes leave the sink alone.
#include "log/message_handler.h"

#include <QLoggingCategory>
#include <QStringList>
#include <QTest>
#include <QThread>

#include <memory>
#include <mutex>

using qlkb::log::Route;

namespace {
Q_LOGGING_CATEGORY(lcFirst, "qlkb.test.first")
Q_LOGGING_CATEGORY(lcSecond, "qlkb.test.first.second")

// What a sink got, from any thread.
struct Collected
{
    std::mutex mutex;
    QStringList lines;

    qlkb::log::Sink sink()
    {
        return [this](const QString &text) {
            std::lock_guard lock(mutex);
            lines << text;
        };
    }
    QStringList taken()
    {
        std::lock_guard lock(mutex);
        return lines;
    }
};
} // namespace

class TestMessageHandler : public QObject
{
    Q_OBJECT
private slots:
    void aCategorysMessagesReachItsSinkAsWritten()
    {
        Collected got;
        Route route("qlkb.test.first", got.sink());
        const QString text = QStringLiteral("已连接到数据服务器 127.0.0.1:9009 \"quoted\"  two spaces");
        qCInfo(lcFirst, "%s", qUtf8Printable(text));
        qCWarning(lcFirst).noquote() << QStringLiteral("数据已恢复");
        QCOMPARE(got.taken(), QStringList({text, QStringLiteral("数据已恢复")}));
    }

    // The exact name: a category below it, and the same name after the route ended, go elsewhere.
    void otherCategoriesAndEndedRoutesMissTheSink()
    {
        Collected got;
        {
            Route route("qlkb.test.first", got.sink());
            QTest::ignoreMessage(QtInfoMsg, "below");
            qCInfo(lcSecond, "below");
        }
        QTest::ignoreMessage(QtInfoMsg, "after the route");
        qCInfo(lcFirst, "after the route");
        QVERIFY2(got.taken().isEmpty(), qPrintable(got.taken().join(u'|')));
    }

    // The newest route of a category is in force; when it goes the one before it is again.
    void newestRouteWins()
    {
        Collected older;
        Collected newer;
        Route first("qlkb.test.first", older.sink());
        {
            Route second("qlkb.test.first", newer.sink());
            qCInfo(lcFirst, "to the newer");
        }
        qCInfo(lcFirst, "to the older");
        QCOMPARE(newer.taken(), QStringList{QStringLiteral("to the newer")});
        QCOMPARE(older.taken(), QStringList{QStringLiteral("to the older")});
    }

    // Threads logging at once: every line arrives whole, each thread's lines in their order.
    void linesOfSeveralThreadsArriveWholeAndInOrder()
    {
        constexpr int kThreads = 4;
        constexpr int kLines = 500;
        Collected got;
        Route route("qlkb.test.first", got.sink());
        std::vector<std::unique_ptr<QThread>> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back(QThread::create([t] {
                for (int i = 0; i < kLines; ++i)
                    qCInfo(lcFirst, "%d %d", t, i);
            }));
            threads.back()->start();
        }
        for (auto &thread : threads)
            QVERIFY(thread->wait(QDeadlineTimer(30000)));
        const QStringList lines = got.taken();
        QCOMPARE(lines.size(), kThreads * kLines);
        std::vector<int> next(kThreads, 0);
        for (const QString &line : lines) {
            const QStringList parts = line.split(u' ');
            QCOMPARE(parts.size(), 2);
            const int t = parts[0].toInt();
            QCOMPARE(parts[1].toInt(), next[t]);
            ++next[t];
        }
    }

    // A sink that logs does not come back to itself (nor wait for its own lock).
    void whatASinkLogsGoesPastTheRoutes()
    {
        QStringList got;
        Route route("qlkb.test.first", [&got](const QString &text) {
            got << text;
            qCInfo(lcFirst, "from the sink");
        });
        qCInfo(lcFirst, "logged");
        QCOMPARE(got, QStringList{QStringLiteral("logged")});
    }

    // A handler installed after it (as a test framework does for each test class) takes the messages
    // without a route; a new route puts the routes back in front of it.
    void aRouteComesBeforeAHandlerInstalledSince()
    {
        Collected routed;
        static QStringList others;
        others.clear();
        const QtMessageHandler before = qInstallMessageHandler(
            [](QtMsgType, const QMessageLogContext &, const QString &text) { others << text; });
        {
            Route route("qlkb.test.first", routed.sink());
            qCInfo(lcFirst, "routed");
            qCInfo(lcSecond, "not routed");
        }
        qInstallMessageHandler(before);
        QCOMPARE(routed.taken(), QStringList{QStringLiteral("routed")});
        QCOMPARE(others, QStringList{QStringLiteral("not routed")});
    }
};

QTEST_GUILESS_MAIN(TestMessageHandler)
#include "test_message_handler.moc"
