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
    // A window far longer than any run of this test: the count alone decides, however slow the machine.
    server.setEnvironment("QLKB_APPSERVER_THROTTLE_SECONDS", "3600");
    ASSERT_TRUE(server.start()) << server.error().toStdString();
    MobileTcpClient first, second;
    ASSERT_TRUE(first.connectTo(server.tcpPort()));
    ASSERT_TRUE(second.connectTo(server.tcpPort()));
    for (int i = 0; i < 65; ++i) {
        ASSERT_TRUE(answered(someCall(first, i))) << "call " << i + 1;
        if (i < 64) {
            ASSERT_TRUE(answered(someCall(second, i))) << "call " << i + 1 << " of the second session";
        }
    }
    const auto refused = first.call("AS_GetProviderNames");
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->value("error").toString(),
              QStringLiteral("Authorization failed: TServerMethods1.AS_GetProviderNames was refused"));
    EXPECT_FALSE(refused->contains("result"));
    EXPECT_TRUE(first.waitForClose());

    // The other session goes on with its own count: its 65th call passes, its 66th is refused.
    EXPECT_TRUE(answered(someCall(second, 64))) << "call 65 of the second session";
    EXPECT_TRUE(second.call("AS_GetProviderNames")
                    .value_or(QJsonObject{})
                    .value("error")
                    .toString()
                    .startsWith("Authorization failed"));
    EXPECT_TRUE(second.waitForClose());
    // New sessions start afresh; HTTP is never counted.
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
    constexpr int kWindowSeconds = 2;
    AppServerProcess server;
    server.setEnvironment("QLKB_APPSERVER_THROTTLE_SECONDS", QString::number(kWindowSeconds));
    ASSERT_TRUE(server.start()) << server.error().toStdString();
    MobileTcpClient client;
    ASSERT_TRUE(client.connectTo(server.tcpPort()));
    // A full window's worth of calls (on a slow machine they may span windows: all pass all the same).
    for (int i = 0; i < 65; ++i)
        ASSERT_TRUE(answered(someCall(client, i))) << "call " << i + 1;
    // The window in force began at the latest with the last call, which was served before its answer came:
    // once the window's length has passed since that answer, it has run out.
    QElapsedTimer sinceLastAnswer;
    sinceLastAnswer.start();
    const qint64 pause = kWindowSeconds * 1000 + 100;
    while (sinceLastAnswer.elapsed() < pause)
        QThread::msleep(static_cast<unsigned long>(pause - sinceLastAnswer.elapsed()));

    // The next call begins a new window, which again holds 65 calls: a window that never reopened would
    // refuse the first of them.
    QElapsedTimer sinceNewWindow;
    sinceNewWindow.start();
    for (int i = 0; i < 65; ++i)
        ASSERT_TRUE(answered(someCall(client, i))) << "call " << i + 1 << " of the second window";
    const auto sixtySixth = client.call("AS_GetProviderNames");
    const qint64 elapsed = sinceNewWindow.elapsed();
    ASSERT_TRUE(sixtySixth);
    if (sixtySixth->value("error").toString().startsWith("Authorization failed")) {
        EXPECT_TRUE(client.waitForClose());
    } else {
        // Served: only right when the new window had run out too before it, i.e. the calls took at least
        // the window's length (a slow machine). The window began after sinceNewWindow started and the
        // 66th call was decided before its answer came, so the server saw no more than `elapsed`.
        EXPECT_GE(elapsed, kWindowSeconds * 1000 - 50)
            << "the 66th call of a window was served " << elapsed << " ms after the window began";
    }
}
