#pragma once
#include "client_registry.h"
#include "server_events.h"

#include "server_core/log_text.h"

#include <atomic>

namespace qlkb::server {

// " ->address:port": the end of every log line about a client.
inline QString clientSuffix(const Client &client)
{
    return QStringLiteral(" ->%1:%2").arg(client.info.address).arg(client.info.port);
}

// The server's log lines, made on the network thread: clipped (clipLogLine), written to lcServerLog at
// once and reported as ServerEvents::logLine. Request-log lines only while request logging is on.
class ServerLog
{
public:
    explicit ServerLog(ServerEvents &events) : m_events(events) {}

    // Any thread.
    void setRequestLogging(bool on) { m_requestLogging.store(on, std::memory_order_relaxed); }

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
    // A line for lcServerLog alone (what its log keeps beyond the signals).
    void toCategoryOnly(const QString &line) { writeServerLog(line); }

private:
    void add(const QString &line)
    {
        writeServerLog(line);
        m_events.logLine(line);
    }

    ServerEvents &m_events;
    std::atomic<bool> m_requestLogging{false};
};

} // namespace qlkb::server
