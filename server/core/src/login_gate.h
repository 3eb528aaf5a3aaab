#pragma once
#include "server_core/board_server.h"

#include "wire/messages.h"

#include <QByteArray>

namespace qlkb::server {

// A connection's first message must be a login the server accepts; nothing else is served before.
class LoginGate
{
public:
    enum class Verdict { Accepted, Refused, NotALogin };
    struct Admission
    {
        Verdict verdict = Verdict::NotALogin;
        QByteArray answer; // the verdict frame for the client; empty when the message was no login
    };

    // Decides on a message of a client not yet logged in. An accepted login's names go into `info`.
    static Admission admit(const wire::Message &message, ClientInfo &info);
};

} // namespace qlkb::server
