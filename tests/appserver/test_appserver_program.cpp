// The QLKBAppServer program: one instance, ports that cannot be opened, hostile input, stopping.
#include "app_server_process.h"

#include "appserver_core/frame_codec.h"
#include "test_support/ports.h"

#include <QThread>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

QByteArray frame(std::uint32_t length, std::uint8_t flags, const QByteArray &payload)
{
    QByteArray out;
    out.append(static_cast<char>(length >> 24)).append(static_cast<char>(length >> 16));
    out.append(static_cast<char>(length >> 8)).append(static_cast<char>(length));
    out.append(static_cast<char>(flags));
    return out + payload;
}

// A zlib stream of `data` (Qt's compressed form without its length prefix).
QByteArray zlibOf(const QByteArray &data)
{
    return qCompress(data, 9).mid(4);
}

// A socket listening on a loopback port, taking it from the server.
class TakenPort
{
public:
    TakenPort()
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_ANY);
        ::bind(m_fd, reinterpret_cast<sockaddr *>(&address), sizeof address);
        ::listen(m_fd, 1);
        socklen_t length = sizeof address;
        ::getsockname(m_fd, reinterpret_cast<sockaddr *>(&address), &length);
        m_port = ntohs(address.sin_port);
    }
    ~TakenPort() { ::close(m_fd); }
    quint16 port() const { return m_port; }

private:
    int m_fd = -1;
    quint16 m_port = 0;
};

} // namespace

TEST(AppServerProgram, SecondStartSaysSoAndEndsWhileTheFirstServesOn)
{
    AppServerProcess server;
    ASSERT_TRUE(server.start()) << server.error().toStdString();
    QString output;
    QProcessEnvironment otherPorts;
    otherPorts.insert("QLKB_APPSERVER_TCP_PORT", "1");
    otherPorts.insert("QLKB_APPSERVER_HTTP_PORT", "2");
    EXPECT_EQ(server.runSecondInstance(&output, otherPorts), 1);
    EXPECT_TRUE(output.contains(QStringLiteral("服务器已经在运行中..."))) << output.toStdString();
    MobileTcpClient client;
    ASSERT_TRUE(client.connectTo(server.tcpPort()));
    EXPECT_TRUE(client.call("AS_GetProviderNames")->contains("result"));
    EXPECT_EQ(httpCall(server.httpPort(), "AS_GetProviderNames", {}).status, 200);
}

TEST(AppServerProgram, APortThatCannotBeOpenedEndsTheProgramWithoutAHalfStart)
{
    const struct
    {
        const char *takenVariable;
        const char *message;
    } cases[] = {{"QLKB_APPSERVER_TCP_PORT", "cannot listen on TCP port"},
                 {"QLKB_APPSERVER_HTTP_PORT", "cannot listen on HTTP port"}};
    for (const auto &c : cases) {
        AppServerProcess server;
        const TakenPort taken;
        QProcessEnvironment env;
        env.insert(c.takenVariable, QString::number(taken.port()));
        QString output;
        EXPECT_EQ(server.runSecondInstance(&output, env), 2) << output.toStdString();
        EXPECT_TRUE(output.contains(c.message)) << output.toStdString();
        EXPECT_FALSE(output.contains("Listening")) << output.toStdString();
    }
    // A port another mobile data server serves (another user's instance: its own lock) is taken too.
    AppServerProcess first;
    ASSERT_TRUE(first.start()) << first.error().toStdString();
    const struct
    {
        QString tcp, http;
        const char *message;
    } shared[] = {
        {QString::number(first.tcpPort()), QString::number(qlkb::test::freeLoopbackPort()), "TCP port"},
        {QString::number(qlkb::test::freeLoopbackPort()), QString::number(first.httpPort()), "HTTP port"}};
    for (const auto &c : shared) {
        AppServerProcess other;
        QProcessEnvironment env;
        env.insert("QLKB_APPSERVER_TCP_PORT", c.tcp);
        env.insert("QLKB_APPSERVER_HTTP_PORT", c.http);
        QString output;
        EXPECT_EQ(other.runSecondInstance(&output, env), 2) << output.toStdString();
        EXPECT_TRUE(output.contains(c.message)) << output.toStdString();
    }

    AppServerProcess server;
    QProcessEnvironment bad;
    bad.insert("QLKB_APPSERVER_HTTP_PORT", "80000");
    QString output;
    EXPECT_EQ(server.runSecondInstance(&output, bad), 2);
    EXPECT_TRUE(output.contains("QLKB_APPSERVER_HTTP_PORT")) << output.toStdString();
}

TEST(AppServerProgram, MalformedAndOversizedTcpInputGetsAClearErrorAndTheServerLivesOn)
{
    AppServerProcess server;
    ASSERT_TRUE(server.start()) << server.error().toStdString();
    const QByteArray call = R"({"call":"AS_GetProviderNames"})";
    const struct
    {
        const char *what;
        QByteArray bytes;
        const char *error;
        bool closes;
    } cases[] = {
        {"empty length", frame(0, 0, {}).left(4), "frame length out of range", true},
        {"length over the limit", frame(0x7FFFFFFF, 0, call), "frame length out of range", true},
        {"unknown flags", frame(static_cast<std::uint32_t>(call.size() + 1), 9, call), "unknown frame flags",
         true},
        {"corrupt zlib", frame(11, 1, "0123456789"), "corrupt", true},
        {"zip bomb",
         frame(static_cast<std::uint32_t>(zlibOf(QByteArray(64 << 20, ' ')).size() + 1), 1,
               zlibOf(QByteArray(64 << 20, ' '))),
         "inflates to more than", true},
        {"not JSON", frame(9, 0, "{\"call\":"), "not valid JSON", false},
        {"no call", frame(3, 0, "{}"), "\"call\"", false},
        {"unknown call", qlkb::appserver::encodeFrame(R"({"call":"AS_Nothing"})"), "Unknown call: AS_Nothing",
         false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        MobileTcpClient client;
        ASSERT_TRUE(client.connectTo(server.tcpPort()));
        client.sendRaw(c.bytes);
        const auto answer = client.readAnswer();
        ASSERT_TRUE(answer);
        EXPECT_TRUE(answer->value("error").toString().contains(c.error))
            << answer->value("error").toString().toStdString();
        if (c.closes) {
            EXPECT_TRUE(client.waitForClose());
        } else {
            const auto next = client.call("AS_GetProviderNames");
            ASSERT_TRUE(next);
            EXPECT_TRUE(next->contains("result"));
        }
    }
    // A compressed request is read like a plain one.
    MobileTcpClient client;
    ASSERT_TRUE(client.connectTo(server.tcpPort()));
    const QByteArray padded = R"({"call":"AS_GetRecords","_parameters":["dsp1",-1,0,"select ')" +
                              QByteArray(3000, 'x') + R"(' as t",[]]})";
    client.sendRaw(qlkb::appserver::encodeFrame(padded));
    const auto answer = client.readAnswer();
    ASSERT_TRUE(answer);
    EXPECT_EQ(firstCell(*answer).toString().size(), 3000);
    // An answer that would not fit a frame is refused as such; the connection goes on.
    const auto huge =
        client.call("AS_GetRecords",
                    {"dsp2", -1, 0, "select replace(hex(zeroblob(8500000)), '0', 'x') as t", QJsonArray()});
    ASSERT_TRUE(huge);
    EXPECT_TRUE(huge->value("error").toString().startsWith("Result too large"))
        << huge->value("error").toString().toStdString();
    EXPECT_TRUE(client.call("AS_GetProviderNames")->contains("result"));
    EXPECT_TRUE(server.running());
}

TEST(AppServerProgram, ClientsAnnouncingHugeFramesCannotTakeTheServersMemoryBetweenThem)
{
    AppServerProcess server;
    ASSERT_TRUE(server.start()) << server.error().toStdString();
    // Each announces a frame of 16 MiB and sends a few bytes of it: 15 such frames fit the 256 MiB budget
    // of frames being received, the 16th does not.
    std::vector<std::unique_ptr<MobileTcpClient>> clients;
    for (int i = 0; i < 16; ++i) {
        auto client = std::make_unique<MobileTcpClient>();
        ASSERT_TRUE(client->connectTo(server.tcpPort()));
        client->sendRaw(frame(0x01000001, 0, "{\"call\":"));
        clients.push_back(std::move(client));
        QThread::msleep(20);
    }
    // Exactly one is refused (normally the last: the server's threads may take them in another order).
    int refused = -1;
    for (int i = static_cast<int>(clients.size()) - 1; i >= 0; --i) {
        const auto answer = clients[static_cast<std::size_t>(i)]->readAnswer(i == 15 ? 5000 : 200);
        if (!answer)
            continue;
        EXPECT_EQ(refused, -1) << "a second client refused";
        EXPECT_EQ(answer->value("error").toString(),
                  QStringLiteral("the server is busy receiving other large requests"));
        EXPECT_TRUE(clients[static_cast<std::size_t>(i)]->waitForClose());
        refused = i;
    }
    ASSERT_NE(refused, -1);
    const std::size_t kept = refused == 0 ? 1 : 0;
    EXPECT_FALSE(clients[kept]->waitForClose(100));
    // The budget comes back when a sender leaves; small frames never wait for it.
    clients[kept]->close();
    QThread::msleep(200);
    MobileTcpClient another;
    ASSERT_TRUE(another.connectTo(server.tcpPort()));
    another.sendRaw(frame(0x01000001, 0, "{\"call\":"));
    EXPECT_FALSE(another.waitForClose(300));
    MobileTcpClient small;
    ASSERT_TRUE(small.connectTo(server.tcpPort()));
    EXPECT_TRUE(small.call("AS_GetProviderNames")->contains("result"));
    EXPECT_LT(server.residentKb(), 200 * 1024);
}

TEST(AppServerProgram, MalformedAndOversizedHttpInputGetsAClearStatus)
{
    AppServerProcess server;
    ASSERT_TRUE(server.start()) << server.error().toStdString();
    const quint16 port = server.httpPort();
    EXPECT_EQ(httpCall(port, "AS_GetRecords", {}, {}, QByteArray("{\"_parameters\":")).status, 400);
    EXPECT_EQ(httpCall(port, "AS_GetRecords", {}, {}, QByteArray("[1,2]")).status, 400);
    EXPECT_EQ(httpCall(port, "AS_GetRecords", {}, {}, QByteArray(17 * 1024 * 1024, ' ')).status, 413);
    EXPECT_EQ(httpCall(port, "AS_Nothing", {}).status, 404);
    EXPECT_EQ(httpGet(port, "/datasnap/rest/TOther/AS_GetProviderNames").status, 404);
    EXPECT_EQ(httpGet(port, "/elsewhere").status, 404);
    EXPECT_EQ(httpGet(port, "/datasnap/rest/TServerMethods1/AS_GetRecords/%zz").status, 400);
    const HttpAnswer failed = httpCall(port, "AS_GetRecords", {"dsp9", -1, 0, "select 1", QJsonArray()});
    EXPECT_EQ(failed.status, 500);
    EXPECT_EQ(failed.body.value("error").toString(), QStringLiteral("Provider not found: dsp9"));
    // Arguments in the URL, percent-encoded.
    const HttpAnswer viaUrl = httpGet(
        port,
        "/datasnap/rest/TServerMethods1/AS_GetRecords/dsp1/-1/0/select%20count(*)%20from%20orderform/%5B%5D");
    EXPECT_EQ(viaUrl.status, 200);
    EXPECT_EQ(firstCell(viaUrl.body).toInt(), 20);
    EXPECT_TRUE(server.running());
}

TEST(AppServerProgram, StopsCleanlyWithConnectionsAndSessionsOpen)
{
    AppServerProcess server;
    ASSERT_TRUE(server.start()) << server.error().toStdString();
    MobileTcpClient client;
    ASSERT_TRUE(client.connectTo(server.tcpPort()));
    ASSERT_TRUE(client.call("AS_GetRecords", {"dsp1", 1, 0, "select * from orderform", QJsonArray()}));
    EXPECT_EQ(httpCall(server.httpPort(), "AS_GetRecords", {"dsp1", 1, 0, "select 1", QJsonArray()}).status,
              200);
    EXPECT_EQ(server.stop(), 0);
    EXPECT_TRUE(client.waitForClose(2000));
}
