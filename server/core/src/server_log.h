#pragma once
#include "client_registry.h"

#include "server_core/log_text.h"

#include <atomic>

namespace qlkb::server {

// " ->address:port": the end of every log line about a client.
inline QString clientSuffix(const Client &client)
{
    return QStringLiteral(" ->%1:%2").arg(client.info.address).arg(client.info.port);
}

// The server's log lines, made on the network thread: clipped (clipLogLine) and written to lcServerLog at
// once. Request-log lines only while this server's request logging is on: a switch of each server, checked
// here where the line is made, not the category's level, which is one for every server of the process.
class ServerLog
{
public:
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

private:
    static void add(const QString &line) { writeServerLog(line); }

    std::atomic<bool> m_requestLogging{false};
};

} // namespace qlkb::server
