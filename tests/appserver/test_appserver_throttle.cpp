// The throttle of TCP sessions on a real QLKBAppServer: 65 calls in a window, the 66th refused and its
// connection closed; HTTP never counted.
#include "app_server_process.h"

#include <QElapsedTimer>
#include <QThread>

#include <gtest/gtest.h>

namespace {

// Calls that count alike, whatever they do.
QJsonObject someCall(MobileTcpClient &client, int i)
{
    switch (i % 3) {
    case 0:
        return client.call("AS_GetProviderNames").value_or(QJsonObject{});
    case 1:
        return client.call("AS_GetRecords", {"dsp1", -1, 0, "select 1", QJsonArray()})
            .value_or(QJsonObject{});
    default:
        return client.call("AS_Foo").value_or(QJsonObject{}); // unknown calls count too
    }
}

bool answered(const QJsonObject &answer)
{
    return answer.contains("result") ||
           (answer.contains("error") && !answer.value("error").toString().startsWith("Authorization failed"));
}

} // namespace

TEST(AppServerThrottle, SixtyFiveCallsPassTheSixtySixthIsRefusedAndItsConnectionClosed)
{
    AppServerProcess server;
    ASSERT_TRUE(server.start()) << server.error().toStdString();
    MobileTcpClient first, second;
    ASSERT_TRUE(first.connectTo(server.tcpPort()));
    ASSERT_TRUE(second.connectTo(server.tcpPort()));
    for (int i = 0; i < 65; ++i) {
        ASSERT_TRUE(answered(someCall(first, i))) << "call " << i + 1;
        ASSERT_TRUE(answered(someCall(second, i))) << "call " << i + 1 << " of the second session";
    }
    const auto refused = first.call("AS_GetProviderNames");
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->value("error").toString(),
              QStringLiteral("Authorization failed: TServerMethods1.AS_GetProviderNames was refused"));
    EXPECT_FALSE(refused->contains("result"));
    EXPECT_TRUE(first.waitForClose());

    // The other session and new ones go on; HTTP is never counted.
    EXPECT_FALSE(second.waitForClose(200));
    MobileTcpClient third;
    ASSERT_TRUE(third.connectTo(server.tcpPort()));
    EXPECT_TRUE(third.call("AS_GetProviderNames")->contains("result"));
    QString session;
    for (int i = 0; i < 150; ++i) {
        const HttpAnswer answer = httpCall(server.httpPort(), "AS_GetProviderNames", {}, session);
        ASSERT_EQ(answer.status, 200) << "HTTP call " << i + 1;
        session = answer.session;
    }
}

TEST(AppServerThrottle, ANewWindowBeginsOnceTheOldOneRanOut)
{
    AppServerProcess server;
    server.setEnvironment("QLKB_APPSERVER_THROTTLE_SECONDS", "3");
    ASSERT_TRUE(server.start()) << server.error().toStdString();
    MobileTcpClient client;
    ASSERT_TRUE(client.connectTo(server.tcpPort()));
    QElapsedTimer sinceFirst;
    sinceFirst.start();
    for (int i = 0; i < 65; ++i)
        ASSERT_TRUE(answered(someCall(client, i))) << "call " << i + 1;
    ASSERT_LT(sinceFirst.elapsed(), 2500) << "too slow to test the window";
    QThread::msleep(static_cast<unsigned long>(3200 - sinceFirst.elapsed()));
    // The 66th call comes after the window: it begins a new one, which again holds 65 calls.
    for (int i = 0; i < 65; ++i)
        ASSERT_TRUE(answered(someCall(client, i))) << "call " << i + 1 << " of the second window";
    EXPECT_TRUE(
        client.call("AS_GetProviderNames")->value("error").toString().startsWith("Authorization failed"));
    EXPECT_TRUE(client.waitForClose());
}
