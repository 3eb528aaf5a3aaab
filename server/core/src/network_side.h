#pragma once
#include "client_connection.h"
#include "client_listener.h"
#include "client_registry.h"
#include "login_deadlines.h"
#include "login_gate.h"
#include "marquee_store.h"
#include "network_loop.h"
#include "quiet_ends.h"
#include "refusal_schedule.h"
#include "request_dispatcher.h"
#include "server_core/board_server.h"
#include "server_events.h"
#include "server_log.h"
#include "session_pool.h"
#include "slow_reader_watch.h"

#include <memory>

namespace qlkb::server {

// The server on its network thread: the listener's connections become clients, their logins pass the
// gate, their requests go to the dispatcher and its sessions, and what the sessions produce goes back to
// the clients under the limits on unread answers. What it reports goes to ServerEvents and the ServerLog.
// Made and destroyed on the main thread while the loop's thread does not run it; everything else is the
// network thread's (the loop's), apart from what the sessions hand over through QuietEnds.
class NetworkSide : private SessionListener, private ConnectionEvents
{
public:
    NetworkSide(NetworkLoop &loop, ServerLog &log, ServerEvents &events);
    ~NetworkSide() override;
    NetworkSide(const NetworkSide &) = delete;
    NetworkSide &operator=(const NetworkSide &) = delete;

    // Listens and opens the sessions; false, with the reason reported, when it cannot. Does nothing when
    // listening already.
    bool start(const ServerConfig &config);
    // Closes every connection and the sessions. Does nothing when stopped.
    void stop();
    // The port listened on; 0 when stopped.
    quint16 port() const { return m_listener ? m_listener->port() : 0; }
    // The session count of the last start, after clamping.
    int sessionCount() const { return m_sessionCount; }

private:
    void failStart(const QString &reason);

    // ---- connections
    void accept(asio::ip::tcp::socket socket, const QString &address, quint16 port);
    void onMessage(quint64 handle, const wire::Message &message);
    void onLoginAttempt(Client &c, const wire::Message &message);
    void loginTimeExpired(quint64 handle);
    void protocolError(quint64 handle, const QString &reason);
    void dropClient(quint64 handle);
    void closeClient(quint64 handle, const QString &logLine);

    // ---- answers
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
    void checkIdleTransactions();

    // ---- ConnectionEvents
    void connectionMessage(quint64 handle, const wire::Message &message) override;
    void connectionRefusedAnswer(quint64 handle, const wire::RefusedAnswer &refused) override;
    void connectionProtocolError(quint64 handle, const QString &reason) override;
    void connectionWritten(quint64 handle) override;
    void connectionEnded(quint64 handle, const std::error_code &error) override;

    // ---- SessionListener
    void sessionFrame(quint64 client, const QByteArray &frame) override;
    void sessionLog(quint64 client, const QString &line) override;
    void sessionDirectLog(quint64 client, const QString &line) override;
    void sessionAnswerLeftQueued(quint64 client) override;
    void sessionJobDone(quint64 session, quint64 client, const RequestOutcome &outcome,
                        const QByteArray &frames) override;
    void sessionMarqueeStored(quint64 client, const QString &text, const QString &error) override;
    // On the session's thread.
    bool sessionJobDoneQuietly(quint64 session, quint64 client, const RequestOutcome &outcome) override;

    NetworkLoop &m_loop;
    ServerLog &m_log;
    ServerEvents &m_events;
    ServerConfig m_config;
    int m_sessionCount = 0;
    ClientRegistry m_clients;
    QuietEnds m_quietEnds;  // before the sessions, which use it until their threads end
    SessionPool m_sessions; // joins every session thread when it goes
    RequestDispatcher m_dispatcher;
    MarqueeStore m_marquee;
    LoginDeadlines m_loginDeadlines;
    // When refused logins hear their verdict; kept across stop and start, as the timers that answer them
    // run on.
    RefusalSchedule m_refusals{std::chrono::milliseconds(LoginGate::kRefusalDelayMs)};

    // Set while listening.
    std::unique_ptr<ClientListener> m_listener;
    std::shared_ptr<net::ReceiveBudget> m_receiveBudget; // incomplete frames of all connections
    std::unique_ptr<SlowReaderWatch> m_slowReaders;
    std::unique_ptr<RepeatingTimer> m_stallCheck;
    std::unique_ptr<RepeatingTimer> m_idleTransactionCheck; // with an idle transaction limit
    bool m_totalCheckQueued = false;                        // dropLargestReaders() is queued
};

} // namespace qlkb::server
