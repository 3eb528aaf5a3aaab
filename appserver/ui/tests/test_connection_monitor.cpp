#include "appserver_ui/connection_monitor.h"
#include "appserver_ui/local_host_address.h"
#include "fake_server.h"

#include <QtTest>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

using namespace qlkb::appserver;
using qlkb::appserver::testing::FakeServer;

namespace {

QStringList connectionTexts(ConnectionMonitor &monitor)
{
    QStringList texts;
    for (int row = 0; row < monitor.connectionRows()->rowCount(); ++row)
        texts.append(monitor.connectionRows()->textAt(row));
    return texts;
}

int selectedRow(QItemSelectionModel *selection)
{
    const QModelIndexList rows = selection->selectedRows();
    return rows.isEmpty() ? -1 : rows.constFirst().row();
}

void select(QItemSelectionModel *selection, int row)
{
    selection->setCurrentIndex(selection->model()->index(row, 0), QItemSelectionModel::ClearAndSelect);
}

// Lets the monitor take in what the server threads posted.
void settle()
{
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
}

} // namespace

class ConnectionMonitorTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<ConnectionMonitor> m_monitor;
    std::unique_ptr<FakeServer> m_server;

    // Two TCP clients and one HTTP session: rows "10.0.0.5:50001" (s1), "10.0.0.6:50002" (s2), sessions
    // s1, s2, h1.
    void twoClientsAndAnHttpSession()
    {
        m_server->connect(1, QStringLiteral("10.0.0.5"), QStringLiteral("50001"), QStringLiteral("s1"));
        m_server->connect(2, QStringLiteral("10.0.0.6"), QStringLiteral("50002"), QStringLiteral("s2"));
        FakeServer::onServerThread([&] { m_server->observer().sessionOpened(QStringLiteral("h1")); });
        settle();
        QCOMPARE(connectionTexts(*m_monitor), QStringList({"10.0.0.5:50001", "10.0.0.6:50002"}));
        QCOMPARE(m_monitor->sessionRows()->stringList(), QStringList({"s1", "s2", "h1"}));
    }

private slots:
    void init()
    {
        m_monitor = std::make_unique<ConnectionMonitor>();
        m_server = std::make_unique<FakeServer>(m_monitor->observer());
        m_monitor->setConnectionControl(m_server.get());
        m_monitor->activate();
    }

    void cleanup()
    {
        m_monitor.reset();
        m_server.reset();
    }

    void rowTexts_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("port");
        QTest::addColumn<QString>("text");
        QTest::newRow("address and port") << "192.168.1.20"
                                          << "52311"
                                          << "192.168.1.20:52311";
        QTest::newRow("IPv6 address") << "::1"
                                      << "40000"
                                      << "::1:40000";
        QTest::newRow("no port") << "192.168.1.20"
                                 << ""
                                 << "192.168.1.20:";
        QTest::newRow("no address") << ""
                                    << "52311"
                                    << "Channel is missing proper ClientInfo.";
        QTest::newRow("nothing known") << ""
                                       << ""
                                       << "Channel is missing proper ClientInfo.";
    }

    void rowTexts()
    {
        QFETCH(QString, address);
        QFETCH(QString, port);
        QFETCH(QString, text);
        QCOMPARE(ConnectionMonitor::rowText({7, address, port, QStringLiteral("s")}), text);
    }

    void firstIpv4AddressOfTheHost_data()
    {
        QTest::addColumn<QStringList>("addresses");
        QTest::addColumn<QString>("shown");
        QTest::newRow("none") << QStringList() << "127.0.0.1";
        QTest::newRow("IPv6 only") << QStringList({"::1", "fe80::1"}) << "127.0.0.1";
        QTest::newRow("first IPv4 after IPv6")
            << QStringList({"fe80::1", "192.168.3.7", "10.0.0.1"}) << "192.168.3.7";
        QTest::newRow("loopback of the host name") << QStringList({"127.0.1.1"}) << "127.0.1.1";
    }

    void firstIpv4AddressOfTheHost()
    {
        QFETCH(QStringList, addresses);
        QFETCH(QString, shown);
        QList<QHostAddress> list;
        for (const QString &address : addresses)
            list.append(QHostAddress(address));
        QCOMPARE(firstIpv4Address(list), shown);
        // Whatever the host's resolver says, the result is a dotted IPv4 address.
        QCOMPARE(QHostAddress(localHostAddress()).protocol(), QAbstractSocket::IPv4Protocol);
    }

    // Clients come and go on many server threads at once; every connection's close is reported on the
    // thread that reported its open, right after it, as the server does. Only the connections still open
    // keep rows, and a session reported twice is listed once.
    void rowsFollowConnectionsFromManyThreads()
    {
        constexpr int kThreads = 6;
        constexpr int kPerThread = 200;
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([this, t] {
                for (int i = 0; i < kPerThread; ++i) {
                    const std::uint64_t id = std::uint64_t(t) * 1000 + std::uint64_t(i);
                    const QString session = QStringLiteral("s%1").arg(id);
                    m_server->observer().sessionOpened(session);
                    m_server->observer().sessionOpened(session);
                    m_server->observer().connectionOpened({id,
                                                           QStringLiteral("10.0.%1.%2").arg(t).arg(i % 250),
                                                           QStringLiteral("5000"), session});
                    if (i % 10 != 0) {
                        m_server->observer().connectionClosed(id);
                        m_server->observer().sessionClosed(session);
                    }
                }
            });
        }
        for (std::thread &thread : threads)
            thread.join();
        settle();
        QCOMPARE(m_monitor->connectionRows()->rowCount(), kThreads * kPerThread / 10);
        QCOMPARE(m_monitor->sessionRows()->rowCount(), kThreads * kPerThread / 10);
        for (int t = 0; t < kThreads; ++t)
            for (int i = 0; i < kPerThread; i += 10) {
                const std::uint64_t id = std::uint64_t(t) * 1000 + std::uint64_t(i);
                QVERIFY(m_monitor->connectionRows()->rowOf(id) >= 0);
                QCOMPARE(m_monitor->sessionRows()->stringList().count(QStringLiteral("s%1").arg(id)), 1);
            }
    }

    // Before the window's first activation nothing is listed; later activations keep what is there.
    void onlyTheFirstActivationAttaches()
    {
        ConnectionMonitor monitor;
        FakeServer server(monitor.observer());
        monitor.setConnectionControl(&server);
        server.connect(1, QStringLiteral("10.0.0.1"), QStringLiteral("1"), QStringLiteral("early"));
        settle();
        QCOMPARE(monitor.connectionRows()->rowCount(), 0);
        QCOMPARE(monitor.sessionRows()->rowCount(), 0);
        QVERIFY(!monitor.forceConnectionClose(QStringLiteral("early")));

        monitor.activate();
        server.connect(2, QStringLiteral("10.0.0.2"), QStringLiteral("2"), QStringLiteral("s2"));
        settle();
        for (int i = 0; i < 5; ++i)
            monitor.activate();
        server.connect(3, QStringLiteral("10.0.0.3"), QStringLiteral("3"), QStringLiteral("s3"));
        settle();
        QCOMPARE(connectionTexts(monitor), QStringList({"10.0.0.2:2", "10.0.0.3:3"}));
        // The early connection's close finds no row and disturbs nothing.
        server.disconnect(1, QStringLiteral("early"));
        settle();
        QCOMPARE(monitor.connectionRows()->rowCount(), 2);
        QVERIFY(monitor.forceConnectionClose(QStringLiteral("s3")));
        QCOMPARE(server.closed(), std::vector<std::uint64_t>({3}));
    }

    void pickingAConnectionSelectsItsSession()
    {
        twoClientsAndAnHttpSession();
        m_server->connect(3, QString(), QStringLiteral("50003"), QString()); // no session, no address
        settle();
        QCOMPARE(m_monitor->connectionRows()->textAt(2), ConnectionMonitor::missingClientInfo);

        select(m_monitor->connectionSelection(), 1);
        QCOMPARE(selectedRow(m_monitor->sessionSelection()), 1);
        QCOMPARE(m_monitor->pickedConnection(), std::optional<std::uint64_t>(2));
        select(m_monitor->connectionSelection(), 0);
        QCOMPARE(selectedRow(m_monitor->sessionSelection()), 0);
        // A connection without a session selects nothing on the other side.
        select(m_monitor->connectionSelection(), 2);
        QCOMPARE(selectedRow(m_monitor->sessionSelection()), -1);
        QCOMPARE(selectedRow(m_monitor->connectionSelection()), 2);
    }

    void pickingASessionSelectsItsConnection()
    {
        twoClientsAndAnHttpSession();
        select(m_monitor->sessionSelection(), 1);
        QCOMPARE(selectedRow(m_monitor->connectionSelection()), 1);
        QCOMPARE(m_monitor->connectionRowOfSession(QStringLiteral("s2")), 1);
        // An HTTP session has no connection: the connection selection is cleared.
        select(m_monitor->sessionSelection(), 2);
        QCOMPARE(selectedRow(m_monitor->connectionSelection()), -1);
        QCOMPARE(selectedRow(m_monitor->sessionSelection()), 2);
        QCOMPARE(m_monitor->connectionRowOfSession(QStringLiteral("h1")), -1);
        QCOMPARE(m_monitor->connectionRowOfSession(QString()), -1);
    }

    void aDisconnectClearsTheSessionSelectionOnlyWhenItTookTheSelectedRow()
    {
        twoClientsAndAnHttpSession();
        select(m_monitor->connectionSelection(), 0);
        QCOMPARE(selectedRow(m_monitor->sessionSelection()), 0);

        // The other connection goes (its session stays for now): the selections stay.
        FakeServer::onServerThread([&] { m_server->observer().connectionClosed(2); });
        settle();
        QCOMPARE(connectionTexts(*m_monitor), QStringList({"10.0.0.5:50001"}));
        QCOMPARE(selectedRow(m_monitor->connectionSelection()), 0);
        QCOMPARE(selectedRow(m_monitor->sessionSelection()), 0);

        // The selected connection goes: its row and the session selection go, the session row not yet.
        FakeServer::onServerThread([&] { m_server->observer().connectionClosed(1); });
        settle();
        QCOMPARE(m_monitor->connectionRows()->rowCount(), 0);
        QCOMPARE(selectedRow(m_monitor->sessionSelection()), -1);
        QCOMPARE(m_monitor->sessionRows()->stringList(), QStringList({"s1", "s2", "h1"}));
        QVERIFY(!m_monitor->pickedConnection());
    }

    // The request throttle closes the connection of a refused session from the session's own thread;
    // the client then leaves both lists.
    void theThrottleClosesTheConnectionOfASession()
    {
        twoClientsAndAnHttpSession();
        m_server->connect(3, QStringLiteral("10.0.0.7"), QStringLiteral("50003"), QString());
        settle();
        bool closed = false;
        FakeServer::onServerThread([&] {
            closed = m_monitor->forceConnectionClose(QStringLiteral("s2"));
            m_server->observer().sessionClosed(QStringLiteral("s2"));
        });
        QVERIFY(closed);
        QCOMPARE(m_server->closed(), std::vector<std::uint64_t>({2}));
        settle();
        QCOMPARE(connectionTexts(*m_monitor), QStringList({"10.0.0.5:50001", "10.0.0.7:50003"}));
        QCOMPARE(m_monitor->sessionRows()->stringList(), QStringList({"s1", "h1"}));

        // Sessions that no listed connection carries close nothing; an empty id matches no connection
        // even though connection 3 carries none.
        for (const QString &session :
             {QStringLiteral("h1"), QStringLiteral("s2"), QStringLiteral("zz"), QString()})
            QVERIFY(!m_monitor->forceConnectionClose(session));
        QCOMPARE(m_server->closed().size(), std::size_t(1));
    }

    void closingThePickedConnection()
    {
        twoClientsAndAnHttpSession();
        QVERIFY(!m_monitor->closePickedConnection()); // nothing picked
        QVERIFY(m_server->closed().empty());

        select(m_monitor->connectionSelection(), 1);
        QVERIFY(m_monitor->closePickedConnection());
        QCOMPARE(m_server->closed(), std::vector<std::uint64_t>({2}));
        settle();
        QCOMPARE(connectionTexts(*m_monitor), QStringList({"10.0.0.5:50001"}));
        QVERIFY(!m_monitor->pickedConnection());
    }

    // After the detach nothing moves: not the events that come later, not the ones already on their way
    // to the UI thread, not the closes.
    void eventsAfterTheDetachAreIgnored()
    {
        twoClientsAndAnHttpSession();
        select(m_monitor->connectionSelection(), 0);
        FakeServer::onServerThread([&] {
            m_server->observer().connectionOpened({5, QStringLiteral("10.0.0.9"), QStringLiteral("9"), "s5"});
            m_server->observer().connectionClosed(1);
            m_server->observer().sessionOpened(QStringLiteral("s5"));
        });
        m_monitor->prepareForGracefulClose(); // before the UI thread took in the events above
        QVERIFY(!m_monitor->isAttached());
        FakeServer::onServerThread([&] {
            m_server->observer().connectionClosed(2);
            m_server->observer().sessionClosed(QStringLiteral("s1"));
            QVERIFY(!m_monitor->forceConnectionClose(QStringLiteral("s2")));
        });
        settle();
        QCOMPARE(connectionTexts(*m_monitor), QStringList({"10.0.0.5:50001", "10.0.0.6:50002"}));
        QCOMPARE(m_monitor->sessionRows()->stringList(), QStringList({"s1", "s2", "h1"}));
        QVERIFY(!m_monitor->closePickedConnection());
        QVERIFY(m_server->closed().empty());

        m_monitor->prepareForGracefulClose(); // a second call does nothing
        m_monitor->activate();                // and nothing attaches again
        QVERIFY(!m_monitor->isAttached());
    }

    // The server may keep reporting, and the throttle closing, while the monitor goes away: the map
    // they hold outlives the monitor and ignores everything from then on.
    void destroyingTheMonitorWhileServerThreadsReport()
    {
        std::atomic<bool> stop = false;
        std::atomic<int> rounds = 0;
        std::shared_ptr<ConnectionMap> map = m_monitor->observer();
        std::vector<std::thread> threads;
        for (int t = 0; t < 3; ++t) {
            threads.emplace_back([&, t] {
                for (std::uint64_t i = std::uint64_t(t) << 32; !stop; ++i) {
                    const QString session = QStringLiteral("s%1").arg(t);
                    map->sessionOpened(session);
                    map->connectionOpened({i, QStringLiteral("10.1.1.1"), QStringLiteral("1"), session});
                    if (i % 2 == 0)
                        map->forceConnectionClose(session); // reports the close through the map
                    else
                        map->connectionClosed(i);
                    map->sessionClosed(session);
                    ++rounds;
                }
            });
        }
        QTRY_VERIFY_WITH_TIMEOUT(rounds > 300, 30000);
        QCoreApplication::processEvents();
        m_monitor.reset();
        const int atDestruction = rounds;
        QTRY_VERIFY_WITH_TIMEOUT(rounds > atDestruction + 300, 30000);
        QCoreApplication::processEvents();
        stop = true;
        for (std::thread &thread : threads)
            thread.join();
        QCoreApplication::processEvents();
        QVERIFY(!map->isAttached());
    }
};

QTEST_GUILESS_MAIN(ConnectionMonitorTest)
#include "test_connection_monitor.moc"
