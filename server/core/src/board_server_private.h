#pragma once
#include "client_connection.h"
#include "client_listener.h"
#include "client_registry.h"
#include "login_gate.h"
#include "marquee_store.h"
#include "network_loop.h"
#include "refusal_schedule.h"
#include "request_dispatcher.h"
#include "server_core/board_server.h"
#include "server_core/log_text.h"
#include "session_pool.h"
#include "slow_reader_watch.h"

#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace qlkb::server {

// Wires the server's parts together. The network thread (NetworkLoop) runs everything about the
// connections: the listener's connections become clients, their logins pass the gate, their requests go
// to the dispatcher, and what the sessions produce goes back to the clients under the limits on unread
// answers. The main thread starts and stops it, and gets what the server reports (log lines, clients
// coming and going) as notices it emits as BoardServer's signals, in the order they were produced.
class BoardServerPrivate : public SessionListener, public ConnectionEvents
{
public:
    explicit BoardServerPrivate(BoardServer *server);
    ~BoardServerPrivate() override;

    BoardServer *q;
    NetworkLoop loop; // declared first: what the sessions post to outlives them

    // Requests whose answers their session wrote itself, ended without a hand-off (sessionJobDoneQuietly);
    // before the sessions, which use them until their threads end.
    struct QuietEnd
    {
        quint64 session;
        quint64 client;
        RequestOutcome outcome;
    };
    std::mutex quietMutex;
    std::vector<QuietEnd> quietEnds; // under quietMutex
    std::vector<quint64> awaited; // under quietMutex: clients whose request's end must come by sessionJobDone

    // ---- main thread
    bool startFromMain(const ServerConfig &cfg);
    void stopFromMain();
    // Ends the network thread for good (the owner goes).
    void shutDownFromMain();
    void setRequestLogging(bool on);
    // Emits the notices produced so far.
    void deliverNotices();
    ServerConfig shownConfig;
    int shownSessionCount = 0;
    quint16 shownPort = 0;
    bool listening = false;
    std::map<quint64, ClientInfo> shownClients; // as the signals so far have told them

    // ---- any thread
    std::atomic<bool> requestLogging{false};
    // Set by the main thread while stopped; called on the network thread.
    std::function<void(const QString &)> lineWriter;

    // ---- network thread from here on
    ServerConfig config;
    int sessionCount = 0;
    ClientRegistry clients;
    SessionPool sessions; // joins every session thread before the network loop goes
    RequestDispatcher dispatcher;
    MarqueeStore marquee;
    std::unique_ptr<ClientListener> listener; // set while listening
    std::unique_ptr<SlowReaderWatch> slowReaders;
    bool totalCheckQueued = false; // dropLargestReaders() is queued
    std::unique_ptr<RepeatingTimer> stallCheck;
    std::unique_ptr<RepeatingTimer>
        idleTransactionCheck;                          // set while listening with an idle transaction limit
    std::shared_ptr<net::ReceiveBudget> receiveBudget; // incomplete frames of all connections
    // Clients not logged in yet, in accept order (which is the order of their login deadlines).
    std::deque<std::pair<std::chrono::steady_clock::time_point, quint64>> loginDeadlines;
    std::unique_ptr<asio::steady_timer> loginCheck;
    bool loginCheckArmed = false;
    // When refused logins hear their verdict; kept across stop and start, as the timers that answer them
    // run on.
    RefusalSchedule refusals{std::chrono::milliseconds(LoginGate::kRefusalDelayMs)};

    // ---- logging and notices
    // Queues a notice for the main thread.
    void notify(std::function<void()> notice);
    void requestLog(const QString &line, const Client *client = nullptr)
    {
        if (!requestLogging.load(std::memory_order_relaxed))
            return;
        logClipped(clipLogLine(line, client ? suffix(*client) : QString()));
    }
    void directLog(const QString &line) { logClipped(clipLogLine(line)); }
    // A line ready for the log (see clipLogLine).
    void logClipped(const QString &line);
    static QString suffix(const Client &c)
    {
        return QStringLiteral(" ->%1:%2").arg(c.info.address).arg(c.info.port);
    }

    // ---- start / stop
    bool start(const ServerConfig &cfg);
    void stop();
    void failStart(const QString &reason);

    // ---- connections
    void accept(asio::ip::tcp::socket socket, const QString &address, quint16 port);
    void onMessage(quint64 handle, const wire::Message &message);
    void onLoginAttempt(Client &c, const wire::Message &message);
    void protocolError(quint64 handle, const QString &reason);
    void dropClient(quint64 handle);
    void closeClient(quint64 handle, const QString &logLine);
    void armLoginCheck();
    void checkLoginDeadlines();

    // Every frame for a client goes out here, under the limits on unread answers.
    void sendToClient(Client &c, const QByteArray &frames);
    // After answers were queued for the client: drops it when it is over the limit on unread answers
    // (`overLimit`), or the largest readers when all clients together are.
    void checkUnread(Client &c, bool overLimit);
    void dropSlowReader(quint64 handle);
    void dropLargestReaders();
    // Rolls back the transaction of a client idle too long in it; the client gets an Error (requestId 0)
    // that says so, nothing more of it is read and its connection closes.
    void endIdleTransaction(quint64 handle);

    // ---- ConnectionEvents (network thread)
    void connectionMessage(quint64 handle, const wire::Message &message) override;
    void connectionRefusedAnswer(quint64 handle, const wire::RefusedAnswer &refused) override;
    void connectionProtocolError(quint64 handle, const QString &reason) override;
    void connectionWritten(quint64 handle) override;
    void connectionEnded(quint64 handle, const std::error_code &error) override;

    // ---- SessionListener (network thread)
    void sessionFrame(quint64 client, const QByteArray &frame) override;
    void sessionLog(quint64 client, const QString &line) override;
    void sessionDirectLog(quint64 client, const QString &line) override;
    void sessionAnswerLeftQueued(quint64 client) override;
    void sessionJobDone(quint64 session, quint64 client, const RequestOutcome &outcome,
                        const QByteArray &frames) override;
    void sessionMarqueeStored(quint64 client, const QString &text, const QString &error) override;
    // ---- any thread
    bool sessionJobDoneQuietly(quint64 session, quint64 client, const RequestOutcome &outcome) override;

    // ---- requests ended quietly (network thread)
    // Notes the requests that ended quietly so far. Everything that looks at a client's running request
    // calls it first.
    void settleQuietEnds();
    // Keeps the clients with requests waiting behind a running one in `awaited`, after their queue or
    // running request changed.
    void updateAwaited(quint64 handle);

private:
    std::mutex m_noticeMutex;
    std::vector<std::function<void()>> m_notices; // under m_noticeMutex
};

} // namespace qlkb::server
