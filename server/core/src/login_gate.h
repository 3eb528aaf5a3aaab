#pragma once
#include "server_core/board_server.h"

#include "wire/messages.h"

#include <QByteArray>

namespace qlkb::server {

// A connection's first message must be a login the server accepts; nothing else is served before.
class LoginGate
{
public:
    // A connection that has not logged in this long after it opened is closed.
    static constexpr int kLoginTimeLimitMs = 10000;
    // A refused login hears its verdict this long after it came at the earliest, and its connection closes
    // then; nothing else it sends is read meanwhile. The refusals of one address are answered this long
    // apart (RefusalSchedule), however many connections it opens.
    static constexpr int kRefusalDelayMs = 1000;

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
