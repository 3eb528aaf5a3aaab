#pragma once
#include "client_registry.h"
#include "server_events.h"

#include "server_core/log_text.h"

#include <atomic>
#include <functional>

namespace qlkb::server {

// " ->address:port": the end of every log line about a client.
inline QString clientSuffix(const Client &client)
{
    return QStringLiteral(" ->%1:%2").arg(client.info.address).arg(client.info.port);
}

// The server's log lines, made on the network thread: clipped (clipLogLine), handed to the line writer at
// once and reported as ServerEvents::logLine. Request-log lines only while request logging is on.
class ServerLog
{
public:
    using LineWriter = std::function<void(const QString &line)>;

    explicit ServerLog(ServerEvents &events) : m_events(events) {}

    // Any thread.
    void setRequestLogging(bool on) { m_requestLogging.store(on, std::memory_order_relaxed); }
    // While the server is stopped: the network thread writes with it.
    void setLineWriter(LineWriter writer) { m_writer = std::move(writer); }

    // ---- network thread
    // A request-log line, about `client` when given.
    void request(const QString &line, const Client *client = nullptr)
    {
        if (m_requestLogging.load(std::memory_order_relaxed))
            add(clipLogLine(line, client ? clientSuffix(*client) : QString()));
    }
    // A line whatever the request-logging switch says.
    void direct(const QString &line, const Client *client = nullptr)
    {
        add(clipLogLine(line, client ? clientSuffix(*client) : QString()));
    }
    // A line for the line writer alone (what it keeps beyond the signals).
    void toWriterOnly(const QString &line)
    {
        if (m_writer)
            m_writer(line);
    }

private:
    void add(const QString &line)
    {
        toWriterOnly(line);
        m_events.logLine(line);
    }

    ServerEvents &m_events;
    std::atomic<bool> m_requestLogging{false};
    LineWriter m_writer;
};

} // namespace qlkb::server
