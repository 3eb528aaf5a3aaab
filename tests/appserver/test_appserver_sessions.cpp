// Sessions of a real QLKBAppServer over both transports: providers, updates, server objects with their
// own database connections, and the database beside the program.
#include "app_server_process.h"

#include "test_support/programs.h"

#include <QFile>
#include <QJsonDocument>

#include <gtest/gtest.h>

#include <functional>

namespace {

using Caller = std::function<QJsonObject(const QString &call, const QJsonArray &parameters)>;

// A fresh server with 20 sample orders is started for each test; the ASSERT in SetUp ends the test
// before its body runs when the start fails, reporting the server's error.
class AppServerSessions : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(m_server.start()) << m_server.error().toStdString(); }

    // The client is connected here, and the caller keeps a reference to it, so the client must
    // outlive the caller. A closed connection becomes an object with "error", so tests can check
    // value("error") or value("result") on it instead of dereferencing an empty optional.
    Caller tcpCaller(MobileTcpClient &client)
    {
        EXPECT_TRUE(client.connectTo(m_server.tcpPort()));
        return [&client](const QString &call, const QJsonArray &parameters) {
            return client.call(call, parameters).value_or(QJsonObject{{"error", "connection closed"}});
        };
    }

    Caller httpCaller(QString &session)
    {
        const quint16 port = m_server.httpPort();
        return [port, &session](const QString &call, const QJsonArray &parameters) {
            const HttpAnswer answer = httpCall(port, call, parameters, session);
            if (!answer.session.isEmpty())
                session = answer.session;
            return answer.body;
        };
    }

    // The counts of 20 that the tests check come from these sample orders.
    AppServerProcess m_server{20};
};

} // namespace

TEST_F(AppServerSessions, BothTransportsServeBothProvidersAndApplyUpdates)
{
    MobileTcpClient tcpClient;
    QString httpSession;
    const struct
    {
        const char *transport;
        Caller call;
        int orderId;
    } transports[] = {{"tcp", tcpCaller(tcpClient), 1}, {"http", httpCaller(httpSession), 2}};
    for (const auto &t : transports) {
        SCOPED_TRACE(t.transport);
        EXPECT_EQ(t.call("AS_GetProviderNames", {}).value("result").toArray(),
                  (QJsonArray{QJsonArray{"dsp1", "dsp2"}}));

        // The board's page query in the Access dialect, on dsp1; a count on dsp2.
        const QJsonObject page =
            t.call("AS_GetRecords", {"dsp1", -1, 0,
                                     "select top 5 * from abc where (id not in (select top 5 id "
                                     "from abc order by id)) order by id",
                                     QJsonArray()});
        // The inner query skips the first five ids, so five rows come back only if abc holds at
        // least ten.
        ASSERT_EQ(rowsOf(page).size(), 5) << QJsonDocument(page).toJson().toStdString();
        const QJsonObject count =
            t.call("AS_GetRecords", {"dsp2", -1, 0, "select count(*) from orderform", QJsonArray()});
        EXPECT_EQ(firstCell(count).toInteger(), 20);

        // An update through the provider's delta, then read back on the other provider.
        ASSERT_FALSE(t.call("AS_GetRecords", {"dsp1", 0, 0, "select * from orderform", QJsonArray()})
                         .contains("error"));
        // The select through dsp1 just before this gives that provider its command text on
        // orderform. The delta then updates order orderId, found by its key field id.
        const QJsonObject delta{
            {"keyFields", QJsonArray{"id"}},
            {"changes", QJsonArray{QJsonObject{{"action", "update"},
                                               {"original", QJsonObject{{"id", t.orderId}}},
                                               {"values", QJsonObject{{"订单数量", 4242}}}}}}};
        const QJsonObject applied = t.call("AS_ApplyUpdates", {"dsp1", delta, 0});
        // With toInt(-1), a missing result counts as a failure instead of passing as 0.
        EXPECT_EQ(applied.value("result").toArray().at(0).toInt(-1), 0)
            << QJsonDocument(applied).toJson().toStdString();
        // Reading the value back through dsp2, with a named parameter, shows the update reached
        // the shared database and was not kept inside dsp1.
        const QJsonObject read =
            t.call("AS_GetRecords", {"dsp2", -1, 0, "select 订单数量 from orderform where id = :id",
                                     QJsonArray{QJsonObject{{"name", "id"}, {"value", t.orderId}}}});
        EXPECT_EQ(firstCell(read).toInteger(), 4242);

        const QJsonObject executed =
            t.call("AS_Execute", {"dsp2", "update orderform set 备注 = 'mobile' where id = :id",
                                  QJsonArray{QJsonObject{{"name", "id"}, {"value", t.orderId}}}});
        // One row is expected to change, since the statement matches a single id.
        EXPECT_EQ(executed.value("result").toArray().at(0).toInt(), 1);
        // The database's own message is returned unchanged as the answer's error.
        EXPECT_EQ(t.call("AS_GetRecords", {"dsp2", -1, 0, "select * from nowhere", QJsonArray()})
                      .value("error")
                      .toString(),
                  QStringLiteral("no such table: nowhere"));
    }
}

TEST_F(AppServerSessions, EachSessionHasItsOwnServerObjectAndConnectionFreedWithIt)
{
    // No database file is open before the first provider call, so a connection opens only when a
    // session first needs one.
    EXPECT_EQ(m_server.openDatabaseFiles(), 0);
    QString a, b;
    const Caller callA = httpCaller(a);
    const Caller callB = httpCaller(b);
    ASSERT_FALSE(
        callA("AS_GetRecords", {"dsp1", 1, 0, "select id from orderform where id > :x", QJsonArray()})
            .contains("error"));
    EXPECT_EQ(m_server.openDatabaseFiles(), 1);
    // B's dsp1 knows nothing of A's command text.
    EXPECT_EQ(callB("AS_GetParams", {"dsp1"}).value("result").toArray().at(0).toArray().size(), 0);
    // A's command text has one parameter (:x), while B's dsp1 has none, so each session has its
    // own provider state.
    EXPECT_EQ(callA("AS_GetParams", {"dsp1"}).value("result").toArray().at(0).toArray().size(), 1);
    EXPECT_EQ(callB("AS_GetRecords", {"dsp1", -1, 0, "", QJsonArray()}).value("error").toString(),
              QStringLiteral("No SQL command text set for provider dsp1"));
    EXPECT_NE(a, b);
    // B's call opened a second file, one for each session.
    EXPECT_EQ(m_server.openDatabaseFiles(), 2);

    MobileTcpClient tcp;
    const Caller callTcp = tcpCaller(tcp);
    ASSERT_FALSE(callTcp("AS_GetRecords", {"dsp2", -1, 0, "select 1", QJsonArray()}).contains("error"));
    // The TCP session's call adds a third file.
    EXPECT_EQ(m_server.openDatabaseFiles(), 3);

    // Closing one session frees its connection only. The database layer keeps a closed connection's file
    // open while others use the file and gives it to the next connection, so a new session after the
    // close holds no more files than before it.
    EXPECT_EQ(httpGet(m_server.httpPort(), "/datasnap/closesession", a).body.value("result").toArray(),
              QJsonArray{true});
    // Closing the same session again returns false, because it is already gone.
    EXPECT_EQ(httpGet(m_server.httpPort(), "/datasnap/closesession", a).body.value("result").toArray(),
              QJsonArray{false});
    QString d;
    const Caller callD = httpCaller(d);
    ASSERT_FALSE(callD("AS_GetRecords", {"dsp2", -1, 0, "select 7", QJsonArray()}).contains("error"));
    // The count is still 3, not 4, because the new session D takes over the file that A's closed
    // connection left open.
    EXPECT_EQ(m_server.openDatabaseFiles(), 3);
    // B's session still works after A's was closed.
    EXPECT_EQ(
        callB("AS_GetRecords", {"dsp2", -1, 0, "select 7", QJsonArray()}).value("result").toArray().size(),
        2);

    // A TCP session ends with its connection (on the server's thread of that connection); once every
    // session has ended no file is open.
    tcp.close();
    httpGet(m_server.httpPort(), "/datasnap/closesession", b);
    httpGet(m_server.httpPort(), "/datasnap/closesession", d);
    // The TCP session ends on the server's connection thread, after the client leaves, so the
    // count is polled until it reaches zero.
    EXPECT_TRUE(eventually([&] { return m_server.openDatabaseFiles() == 0; }))
        << m_server.openDatabaseFiles() << " database files still open";

    // A closed session's id starts a new session with a new id.
    QString stale = a;
    // The stale id of A is sent, and the caller replaces it with the new session the answer names.
    callA("AS_GetProviderNames", {});
    EXPECT_NE(a, stale);
}

TEST(AppServerDatabase, TheDatabaseIsTheOneBesideTheProgramWhateverTheWorkingFolder)
{
    // The program folder gets a database with 20 orders, while the working folder gets one with 3.
    // A count of 20 therefore shows which file is served.
    AppServerProcess server(20);
    // A different board database in the working folder must not be the one served.
    QProcess maker;
    maker.start(qlkb::test::programPath("make-board-db"),
                {server.workingFolder() + "/QLBillboard.db", "--sample", "3"});
    ASSERT_TRUE(maker.waitForFinished(60000));
    ASSERT_EQ(maker.exitCode(), 0) << maker.readAllStandardError().toStdString();
    ASSERT_TRUE(server.start()) << server.error().toStdString();
    QString session;
    const HttpAnswer answer = httpCall(server.httpPort(), "AS_GetRecords",
                                       {"dsp1", -1, 0, "select count(*) from orderform", QJsonArray()});
    EXPECT_EQ(firstCell(answer.body).toInteger(), 20);
}

TEST(AppServerDatabase, MissingDatabaseFailsProviderCallsAndIsNotCreated)
{
    // The server starts with no sample orders and no database beside the program.
    AppServerProcess server(0, false);
    ASSERT_TRUE(server.start()) << server.error().toStdString();
    MobileTcpClient client;
    ASSERT_TRUE(client.connectTo(server.tcpPort()));
    // The call is made twice, so the second call must fail the same way as the first.
    for (int i = 0; i < 2; ++i) {
        const auto answer = client.call("AS_GetRecords", {"dsp1", -1, 0, "select 1", QJsonArray()});
        ASSERT_TRUE(answer);
        EXPECT_TRUE(answer->value("error").toString().startsWith("database file not found"))
            << answer->value("error").toString().toStdString();
    }
    // Both provider names are still listed without a database.
    EXPECT_EQ(client.call("AS_GetProviderNames")->value("result").toArray().at(0).toArray().size(), 2);
    // The failed calls did not create the database file.
    EXPECT_FALSE(QFile::exists(server.databasePath()));
}

TEST(AppServerHttpSessions, LiveSessionsAreCappedUntilOneIsClosed)
{
    AppServerProcess server(0);
    ASSERT_TRUE(server.start()) << server.error().toStdString();
    QStringList sessions;
    // Every call carries no session, so each one opens a new session. The test expects the cap to
    // be 256 live sessions.
    for (int i = 0; i < 256; ++i) {
        const HttpAnswer answer = httpCall(server.httpPort(), "AS_GetProviderNames", {});
        ASSERT_EQ(answer.status, 200) << "session " << i + 1;
        sessions.append(answer.session);
    }
    sessions.removeDuplicates();
    EXPECT_EQ(sessions.size(), 256);
    // The 257th session is refused with 503.
    const HttpAnswer refused = httpCall(server.httpPort(), "AS_GetProviderNames", {});
    EXPECT_EQ(refused.status, 503);
    EXPECT_EQ(refused.body.value("error").toString(), QStringLiteral("Too many sessions"));
    // Live sessions go on; closing one makes room for a new one.
    EXPECT_EQ(httpCall(server.httpPort(), "AS_GetProviderNames", {}, sessions.first()).status, 200);
    httpGet(server.httpPort(), "/datasnap/closesession", sessions.first());
    // Once one session is closed, a new session is admitted again.
    EXPECT_EQ(httpCall(server.httpPort(), "AS_GetProviderNames", {}).status, 200);
}
