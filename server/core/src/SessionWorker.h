#pragma once
#include "RequestHandler.h"

#include <QObject>
#include <QPointer>

#include <atomic>
#include <functional>
#include <memory>

namespace qlkb::server {

// Shared between the network thread and the session running a client's request.
struct ClientFlow
{
    // Set when the client is gone or the server stops: the running request ends early.
    std::atomic<bool> cancelled{false};
    // Answer bytes posted by the session and not yet handed to the socket.
    std::atomic<qint64> queuedBytes{0};
    // Bytes the socket holds unwritten (updated by the network thread).
    std::atomic<qint64> socketBacklog{0};
};

// Called on the network thread with what a session produced, in the order the session produced it.
class SessionListener
{
public:
    virtual ~SessionListener() = default;
    virtual void sessionFrame(quint64 client, const QByteArray &frame) = 0;
    virtual void sessionLog(quint64 client, const QString &line) = 0;
    // The request has ended; `frames` are its last answer frames (possibly none).
    virtual void sessionJobDone(quint64 session, quint64 client, const RequestOutcome &outcome,
                                const QByteArray &frames) = 0;
    virtual void sessionReleased(quint64 session) = 0;
    virtual void sessionMarqueeStored(quint64 client, const QString &text, const QString &error) = 0;
    virtual void sessionSlowReader(quint64 client) = 0;
};

// One database session: a worker object that lives on its own thread and owns one connection.
// Every public method except the constructor runs on the worker thread; call them through post().
// Results travel to the listener on the network thread through queued calls on `receiver`.
class SessionWorker : public QObject
{
public:
    SessionWorker(quint64 id, const QString &connectionString, QObject *receiver, SessionListener *listener);

    quint64 id() const { return m_id; }

    // Queues fn to run on the worker's thread.
    void post(std::function<void()> fn);

    // Opens the connection at pool set-up, with the session log lines.
    void openForPool(const QString &connectionString);
    void run(quint64 client, const wire::Message &request, const RequestContext &context,
             const std::shared_ptr<ClientFlow> &flow);
    // Rolls back what a departed client left open, then reports sessionReleased.
    void release();
    void storeMarquee(quint64 client, const QString &text);
    // Closes the connection (rolling back) and ends the worker's thread.
    void shutdown();

private:
    template <typename Fn> void toNetwork(Fn fn);

    quint64 m_id;
    RequestHandler m_handler;
    QPointer<QObject> m_receiver;
    SessionListener *m_listener;
};

} // namespace qlkb::server
