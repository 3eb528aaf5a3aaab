// AppServer in this process: what it reports to its observer and how it closes connections.
#include "appserver_core/app_server.h"

#include "app_server_process.h"
#include "database_core/board_database.h"
#include "test_support/ports.h"
#include "test_support/temp_dir.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <future>
#include <mutex>
#include <utility>
#include <vector>

using namespace qlkb::appserver;

namespace {

// Records every event as a line, in order.
class RecordingObserver : public qlkb::appserver::ConnectionObserver
{
public:
    void connectionOpened(const qlkb::appserver::TcpConnectionInfo &c) override
    {
        add(QStringLiteral("open %1 %2 %3").arg(c.connectionId).arg(c.clientAddress, c.sessionId));
        std::lock_guard lock(m_mutex);
        m_connections.push_back(c);
    }
    void connectionClosed(std::uint64_t id) override { add(QStringLiteral("close %1").arg(id)); }
    void sessionOpened(const QString &id) override { add(QStringLiteral("session+ %1").arg(id)); }
    void sessionClosed(const QString &id) override { add(QStringLiteral("session- %1").arg(id)); }

    QStringList lines()
    {
        std::lock_guard lock(m_mutex);
        return m_lines;
    }
    std::vector<qlkb::appserver::TcpConnectionInfo> connections()
    {
        std::lock_guard lock(m_mutex);
        return m_connections;
    }
    // Waits until a line starting with `prefix` has come (generous: only a failing test waits it out).
    bool waitFor(const QString &prefix)
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(30), [&] {
            for (const QString &line : m_lines)
                if (line.startsWith(prefix))
                    return true;
            return false;
        });
    }

private:
    void add(const QString &line)
    {
        std::lock_guard lock(m_mutex);
        m_lines.append(line);
        m_changed.notify_all();
    }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    QStringList m_lines;
    std::vector<qlkb::appserver::TcpConnectionInfo> m_connections;
};

class AppServerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        qlkb::boarddb::createBoardDatabase(m_dir.file("QLBillboard.db"), {.sampleOrders = 5});
        AppServerConfig config;
        config.databasePath = m_dir.file("QLBillboard.db");
        for (int attempt = 0; attempt < 5 && !m_started; ++attempt) {
            config.tcpPort = qlkb::test::freeLoopbackPort();
            config.httpPort = qlkb::test::freeLoopbackPort();
            m_started = m_server.start(config);
        }
        ASSERT_TRUE(m_started) << m_server.error();
    }

    qlkb::test::TempDir m_dir{"qlkb-appserver"};
    AppServer m_server;
    bool m_started = false;
};

} // namespace

TEST_F(AppServerTest, ReportsConnectionsAndSessionsAndClosesAConnectionOnRequest)
{
    auto observer = std::make_shared<RecordingObserver>();
    m_server.setObserver(observer);
    MobileTcpClient client;
    ASSERT_TRUE(client.connectTo(m_server.tcpPort()));
    ASSERT_TRUE(client.call("AS_GetProviderNames"));
    ASSERT_TRUE(observer->waitFor("open"));
    const auto connection = observer->connections().at(0);
    EXPECT_EQ(connection.clientAddress, QStringLiteral("127.0.0.1"));
    EXPECT_GT(connection.clientPort.toInt(), 0);
    ASSERT_FALSE(connection.sessionId.isEmpty());
    // The session exists before its connection is reported.
    EXPECT_EQ(
        observer->lines().mid(0, 2),
        (QStringList{
            "session+ " + connection.sessionId,
            QStringLiteral("open %1 127.0.0.1 %2").arg(connection.connectionId).arg(connection.sessionId)}));

    // A TCP session is not reachable over HTTP, where the throttle would not count its calls.
    const HttpAnswer viaHttp = httpCall(m_server.httpPort(), "AS_GetProviderNames", {}, connection.sessionId);
    EXPECT_EQ(viaHttp.status, 200);
    EXPECT_NE(viaHttp.session, connection.sessionId);
    EXPECT_EQ(
        httpGet(m_server.httpPort(), "/datasnap/closesession", connection.sessionId).body.value("result"),
        QJsonValue(QJsonArray{false}));
    EXPECT_TRUE(client.call("AS_GetProviderNames"));

    m_server.closeConnection(connection.connectionId + 1000); // unknown: ignored
    m_server.closeConnection(connection.connectionId);
    EXPECT_TRUE(client.waitForClose());
    ASSERT_TRUE(observer->waitFor("session-"));
    EXPECT_TRUE(observer->lines().contains(QStringLiteral("close %1").arg(connection.connectionId)));
    EXPECT_TRUE(observer->lines().contains("session- " + connection.sessionId));

    // HTTP sessions are reported too, and their end when the client closes them.
    const HttpAnswer answer = httpCall(m_server.httpPort(), "AS_GetProviderNames", {});
    ASSERT_TRUE(observer->waitFor("session+ " + answer.session));
    httpGet(m_server.httpPort(), "/datasnap/closesession", answer.session);
    EXPECT_TRUE(observer->waitFor("session- " + answer.session));
}

TEST_F(AppServerTest, DetachingDoesNotWaitForAnObserverBusyWithAnEvent)
{
    // An observer that, like a window handing an event to its own thread, blocks in the event until that
    // thread lets it go. The thread detaches it first: that must not wait for the event.
    struct BlockingObserver : RecordingObserver
    {
        std::promise<void> entered;
        std::promise<void> release;
        std::shared_future<void> released = release.get_future().share();
        void connectionOpened(const qlkb::appserver::TcpConnectionInfo &c) override
        {
            entered.set_value();
            released.wait();
            RecordingObserver::connectionOpened(c);
        }
    };
    auto observer = std::make_shared<BlockingObserver>();
    std::weak_ptr<BlockingObserver> alive = observer;
    // Taken before the server thread can set it: a promise's future and its value are not to be raced.
    std::future<void> entered = observer->entered.get_future();
    // Whatever fails below, the server thread in the event is let go, so that the fixture's stop can end.
    struct LetGo
    {
        std::promise<void> *release;
        ~LetGo()
        {
            if (release)
                release->set_value();
        }
    } letGo{&observer->release};
    m_server.setObserver(observer);
    MobileTcpClient client;
    ASSERT_TRUE(client.connectTo(m_server.tcpPort()));
    ASSERT_EQ(entered.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    // A detach that waited for the event would wait for ever: the event ends only once it returned.
    auto detached = std::async(std::launch::async, [this] { m_server.setObserver(nullptr); });
    EXPECT_EQ(detached.wait_for(std::chrono::seconds(30)), std::future_status::ready)
        << "the detach waits for the event in flight";
    observer.reset();
    EXPECT_FALSE(alive.expired()); // the event in flight keeps it
    std::exchange(letGo.release, nullptr)->set_value();
    // Once the event has returned nothing holds it, and later events go nowhere.
    ASSERT_TRUE(client.call("AS_GetProviderNames"));
    EXPECT_TRUE(eventually([&] { return alive.expired(); })) << "the observer is still held after its event";
}

TEST_F(AppServerTest, StopClosesConnectionsWithoutReportingThem)
{
    auto observer = std::make_shared<RecordingObserver>();
    m_server.setObserver(observer);
    MobileTcpClient client;
    ASSERT_TRUE(client.connectTo(m_server.tcpPort()));
    ASSERT_TRUE(client.call("AS_GetRecords", {"dsp1", -1, 0, "select * from orderform", QJsonArray()}));
    ASSERT_TRUE(observer->waitFor("open"));
    const qsizetype before = observer->lines().size();
    m_server.stop();
    EXPECT_TRUE(client.waitForClose());
    // stop() returns once every connection's thread has ended: nothing can be reported after it.
    EXPECT_EQ(observer->lines().size(), before);
    m_server.stop(); // twice is fine
    m_server.closeConnection(1);
}
