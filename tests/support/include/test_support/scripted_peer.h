#pragma once
// Peers that speak the wire protocol by a test's script, on loopback: a fake data server for tests of
// the client side and a raw client for tests of the server side.
#include "net/frame_channel.h"
#include "test_support/waits.h"
#include "wire/codec.h"

#include <QTcpServer>
#include <QTcpSocket>

#include <functional>
#include <optional>
#include <vector>

namespace qlkb::test {

// A fake data server: accepts connections, records every message they send and hands it to the script
// set by onMessage(), which plays the server's part. send() and channel() talk to the latest
// connection. Listens on a free loopback port from construction on.
class ScriptedServer : public QObject
{
    Q_OBJECT
public:
    using Script = std::function<void(const wire::Message &)>;

    explicit ScriptedServer(QObject *parent = nullptr);

    quint16 port() const { return m_server.serverPort(); }
    // Sent to every connection as soon as it is accepted, as the real server greets its clients.
    void greetWith(const wire::Message &greeting) { m_greeting = greeting; }
    // Runs for every message received, after it is recorded.
    void onMessage(Script script) { m_script = std::move(script); }
    void send(const wire::Message &message);

    // The latest connection (null before the first).
    net::FrameChannel *channel() const { return m_channel; }
    // Every message received so far, over all connections, in order.
    const std::vector<wire::Message> &received() const { return m_received; }

private:
    void accept();

    QTcpServer m_server;
    net::FrameChannel *m_channel = nullptr;
    std::optional<wire::Message> m_greeting;
    Script m_script;
    std::vector<wire::Message> m_received;
};

// A raw client of a data server: writes frames and bytes exactly as told, with no session logic of its
// own, and reads the answers one message at a time. Its waits run the event loop, so the server may
// live on the same thread.
class ScriptedClient
{
public:
    // Connects to `port` on loopback; false when that does not succeed within timeoutMs.
    bool connectTo(quint16 port, int timeoutMs = kWaitMs);
    // Sends the login of the board program.
    void logIn();
    void send(const wire::Message &message);
    void write(const QByteArray &bytes);

    // The next message from the server; nullopt when none comes within timeoutMs, when the connection
    // closed before it or when the server's bytes do not decode.
    std::optional<wire::Message> next(int timeoutMs = kWaitMs);
    // Waits until the server closes the connection; what it sends before stays for next().
    bool waitClosed(int timeoutMs = kWaitMs);

    QTcpSocket &socket() { return m_socket; }

private:
    // Runs the event loop until bytes arrive, the connection closes or timeoutMs pass.
    void waitForEvent(int timeoutMs);
    void readAvailable();

    QTcpSocket m_socket;
    wire::FrameDecoder m_decoder;
};

} // namespace qlkb::test
