/*
 * Test double for ServerEngine that records each start's options and each tested connection
 * string. Tests preset failures and client counts through its public fields.
 */
#pragma once

#include "server_app/server_control.h"

#include <QList>
#include <QStringList>

namespace qlkb::server::testing {

// Stands in for the board server in tests of the control logic: records what it is asked to do.
class RecordingEngine : public ServerEngine
{
public:
    bool start(const ServerStartOptions &options) override
    {
        starts.append(options);
        // Every start is recorded, even a failing one; the engine runs only when no startError is
        // set.
        running = startError.isEmpty();
        return running;
    }
    QString lastError() const override { return startError; }
    QString testConnection(const QString &connectionString) override
    {
        tested.append(connectionString);
        return testError;
    }
    void stop() override
    {
        running = false;
        // Stopping also clears the preset client count.
        connections = 0;
    }
    bool isRunning() const override { return running; }
    // Reports the sessions of the latest start, or 0 before any start.
    int databaseSessions() const override { return starts.isEmpty() ? 0 : starts.last().databaseSessions; }
    int connectionCount() const override { return connections; }
    void setRequestLogging(bool on) override { requestLogging = on; }

    bool running = false;
    int connections = 0;
    bool requestLogging = false;
    QString startError;
    QString testError;
    QList<ServerStartOptions> starts;
    QStringList tested;
};

} // namespace qlkb::server::testing
