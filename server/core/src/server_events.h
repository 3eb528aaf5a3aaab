#pragma once
#include "server_core/board_server.h"

#include <QString>

namespace qlkb::server {

// What the server reports from its network thread, in the order it happens: BoardServer's signals before
// they reach the main thread (MainThreadRelay). Called on the network thread. Its log lines go to
// lcServerLog (ServerLog).
class ServerEvents
{
public:
    virtual ~ServerEvents() = default;
    virtual void stateChanged(ServerState state, const QString &reason) = 0;
    virtual void clientConnected(const ClientInfo &client) = 0;
    virtual void clientLoggedIn(const ClientInfo &client) = 0;
    virtual void clientDisconnected(const ClientInfo &client) = 0;
};

} // namespace qlkb::server
