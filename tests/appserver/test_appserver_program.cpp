// The QLKBAppServer program: one instance, ports that cannot be opened, hostile input, stopping.
#include "app_server_process.h"

#include "appserver_core/frame_codec.h"
#include "test_support/ports.h"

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

// Runs another instance in `server`'s folders with `env`; the port variables `env` leaves out get free
// ports. A free port that another program takes before the instance binds it is chosen again.
int runWithFreePortsBesides(AppServerProcess &server, const QProcessEnvironment &env, QString *output)
{
    for (int attempt = 0;; ++attempt) {
        QProcessEnvironment all = env;
        QStringList chosen;
        for (const char *variable : {"QLKB_APPSERVER_TCP_PORT", "QLKB_APPSERVER_HTTP_PORT"}) {
            if (env.contains(QLatin1String(variable)))
                continue;
            chosen.append(QString::number(qlkb::test::freeLoopbackPort()));
            all.insert(QLatin1String(variable), chosen.last());
        }
        const int code = server.runSecondInstance(output, all);
        bool lostAFreePort = false;
        for (const QString &port : chosen)
            lostAFreePort = lostAFreePort || output->contains(QStringLiteral(" port %1:").arg(port));
        if (!lostAFreePort || attempt == 4)
            return code;
    }
}

// Whether the server has read all that `client` sent and keeps the connection open: its thread of that
// connection then waits for the rest of the frame, as it does only for a frame taken into the budget (a
// refused one is answered and closed without reading on).
bool waitsForTheRestOfTheFrame(quint16 serverPort, const MobileTcpClient &client)
{
    const TcpEnd ours = tcpEnd(client.localPort(), serverPort);
    const TcpEnd theirs = tcpEnd(serverPort, client.localPort());
    return ours.state == kTcpEstablished && ours.unacknowledged == 0 && theirs.state == kTcpEstablished &&
           theirs.unread == 0;
}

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
        EXPECT_EQ(runWithFreePortsBesides(server, env, &output), 2) << output.toStdString();
        EXPECT_TRUE(output.contains(c.message)) << output.toStdString();
        EXPECT_FALSE(output.contains("Listening")) << output.toStdString();
    }
    // A port another mobile data server serves (another user's instance: its own lock) is taken too.
    AppServerProcess first;
    ASSERT_TRUE(first.start()) << first.error().toStdString();
    const struct
    {
        const char *variable;
        quint16 port;
        const char *message;
    } shared[] = {{"QLKB_APPSERVER_TCP_PORT", first.tcpPort(), "TCP port"},
                  {"QLKB_APPSERVER_HTTP_PORT", first.httpPort(), "HTTP port"}};
    for (const auto &c : shared) {
        AppServerProcess other;
        QProcessEnvironment env;
        env.insert(c.variable, QString::number(c.port));
        QString output;
        EXPECT_EQ(runWithFreePortsBesides(other, env, &output), 2) << output.toStdString();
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
    // of frames being received, the 16th does not. One after another: each is taken in (the server reads
    // on into its frame) before the next comes.
    const QByteArray announcement = frame(0x01000001, 0, "{\"call\":");
    std::vector<std::unique_ptr<MobileTcpClient>> clients;
    for (int i = 0; i < 15; ++i) {
        auto client = std::make_unique<MobileTcpClient>();
        ASSERT_TRUE(client->connectTo(server.tcpPort()));
        client->sendRaw(announcement);
        ASSERT_TRUE(eventually([&] { return waitsForTheRestOfTheFrame(server.tcpPort(), *client); }))
            << "frame " << i + 1 << " was not taken in";
        clients.push_back(std::move(client));
    }
    MobileTcpClient refused;
    ASSERT_TRUE(refused.connectTo(server.tcpPort()));
    refused.sendRaw(announcement);
    const auto answer = refused.readAnswer();
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->value("error").toString(),
              QStringLiteral("the server is busy receiving other large requests"));
    EXPECT_TRUE(refused.waitForClose());
    // The refusal took nothing from the others: each still waits for the rest of its frame.
    for (std::size_t i = 0; i < clients.size(); ++i)
        EXPECT_TRUE(waitsForTheRestOfTheFrame(server.tcpPort(), *clients[i])) << "frame " << i + 1;

    // The budget comes back when a sender leaves (its share is given back before the server closes its
    // end); small frames never wait for it.
    const quint16 leaving = clients[0]->localPort();
    clients[0]->close();
    ASSERT_TRUE(eventually([&] {
        const int state = tcpEnd(server.tcpPort(), leaving).state;
        return state != kTcpEstablished && state != kTcpCloseWait;
    })) << "the server did not close the connection of a client that left";
    MobileTcpClient another;
    ASSERT_TRUE(another.connectTo(server.tcpPort()));
    another.sendRaw(announcement);
    EXPECT_TRUE(eventually([&] { return waitsForTheRestOfTheFrame(server.tcpPort(), another); }))
        << "a frame announced after a sender left was not taken in";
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
    EXPECT_TRUE(client.waitForClose());
}
