#pragma once

#include "appserver_core/connection_events.h"

#include <cstdint>
#include <memory>
#include <shared_mutex>
#include <string>

namespace qlkb::appserver {

class ObserverHub;

struct AppServerConfig
{
    std::string databasePath; // the board database file (QLBillboard.db beside the program)
    std::uint16_t tcpPort = 211;
    std::uint16_t httpPort = 8089;
    int throttleWindowSeconds = 60;
    int throttleMaxCalls = 65;
};

// The mobile data server: sessions over TCP and HTTP, each with its own server object and database
// connection, the TCP throttle, and the reports to an optional observer. Thread-safe; start() and stop()
// from one thread.
class AppServer : public qlkb::appserver::ConnectionControl
{
public:
    AppServer();
    ~AppServer() override;
    AppServer(const AppServer &) = delete;
    AppServer &operator=(const AppServer &) = delete;

    // Opens both ports and serves; false, with the reason in error() and nothing listening, when either
    // port cannot be opened.
    bool start(const AppServerConfig &config);
    // Detaches the observer and the connection map, closes every connection and session and waits until
    // they are gone. Safe to call twice.
    void stop();
    const std::string &error() const { return m_error; }
    std::uint16_t tcpPort() const;
    std::uint16_t httpPort() const;

    // The observer of connections and sessions; null detaches it. Events already running finish with the
    // observer they took (it is kept alive until they return); no event starts with it afterwards.
    void setObserver(std::shared_ptr<qlkb::appserver::ConnectionObserver> observer);

    void closeConnection(std::uint64_t connectionId) override;

    struct Private;

private:
    std::unique_ptr<ObserverHub> m_observers;
    mutable std::shared_mutex m_lifetime; // held shared by closeConnection(), exclusive by start() and stop()
    std::unique_ptr<Private> d;
    std::string m_error;
};

} // namespace qlkb::appserver
