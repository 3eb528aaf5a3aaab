#pragma once
#include "busy_poll.h"
#include "client_listener.h"
#include "client_registry.h"
#include "marquee_store.h"
#include "request_dispatcher.h"
#include "server_core/board_server.h"
#include "server_core/log_text.h"
#include "session_pool.h"
#include "slow_reader_watch.h"

#include "net/frame_channel.h"

#include <QTimer>

#include <memory>

namespace qlkb::server {

// Wires the server's parts together on the network thread: the listener's connections become clients,
// their logins pass the gate, their requests go to the dispatcher, and what the sessions produce goes
// back to the clients under the limits on unread answers.
class BoardServerPrivate : public QObject, public SessionListener
{
public:
    explicit BoardServerPrivate(BoardServer *server);

    BoardServer *q;
    ServerConfig config;
    int sessionCount = 0;
    ClientRegistry clients;
    SessionPool sessions{this}; // joins every session thread before this object's QObject part goes
    RequestDispatcher dispatcher;
    MarqueeStore marquee;
    std::unique_ptr<ClientListener> listener; // set while listening
    std::unique_ptr<SlowReaderWatch> slowReaders;
    bool totalCheckQueued = false; // dropLargestReaders() is queued
    std::unique_ptr<QTimer> stallCheck;
    std::unique_ptr<QTimer> idleTransactionCheck; // set while listening with an idle transaction limit
    std::unique_ptr<BusyPoll> busyPoll;
    std::shared_ptr<net::ReceiveBudget> receiveBudget; // incomplete frames of all connections

    // ---- logging
    void requestLog(const QString &line, const Client *client = nullptr)
    {
        if (!config.requestLogging)
            return;
        emit q->logLine(clipLogLine(line, client ? suffix(*client) : QString()));
    }
    void directLog(const QString &line) { emit q->logLine(clipLogLine(line)); }
    static QString suffix(const Client &c)
    {
        return QStringLiteral(" ->%1:%2").arg(c.info.address).arg(c.info.port);
    }

    // ---- start / stop
    bool start(const ServerConfig &cfg);
    void stop();
    void failStart(const QString &reason)
    {
        directLog(QStringLiteral("Server not started: ") + reason);
        emit q->stateChanged(ServerState::Stopped, reason);
    }

    // ---- connections
    void accept();
    void onMessage(quint64 handle, const wire::Message &message);
    void onLoginAttempt(Client &c, const wire::Message &message);
    void protocolError(quint64 handle, const QString &reason);
    void dropClient(quint64 handle);
    void closeClient(quint64 handle, const QString &logLine);

    // Every frame for a client goes out here, under the limits on unread answers.
    void sendToClient(Client &c, const QByteArray &frames);
    void dropSlowReader(quint64 handle);
    void dropLargestReaders();
    // Rolls back the transaction of a client idle too long in it; the client gets an Error (requestId 0)
    // that says so, nothing more of it is read and its connection closes.
    void endIdleTransaction(quint64 handle);

    void keepPolling()
    {
        if (busyPoll)
            busyPoll->keepPolling();
    }

    // ---- SessionListener (network thread)
    void sessionFrame(quint64 client, const QByteArray &frame) override;
    void sessionLog(quint64 client, const QString &line) override;
    void sessionJobDone(quint64 session, quint64 client, const RequestOutcome &outcome,
                        const QByteArray &frames) override;
    void sessionMarqueeStored(quint64 client, const QString &text, const QString &error) override;
};

} // namespace qlkb::server
