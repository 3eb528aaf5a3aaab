#include "login_gate.h"

#include "server_core/login_rules.h"

#include "wire/codec.h"
#include "wire/vocabulary.h"

namespace qlkb::server {

LoginGate::Admission LoginGate::admit(const wire::Message &message, ClientInfo &info)
{
    const auto *login = std::get_if<wire::Login>(&message);
    if (!login)
        return {};
    if (!loginAccepted(login->applicationName, login->userName, login->password))
        return {Verdict::Refused,
                wire::encodeFrame(wire::LoginVerdict{false, QString::fromLatin1(wire::kLoginRefusedText)})};
    info.userName = login->userName;
    info.applicationName = login->applicationName;
    info.version = login->applicationVersion;
    return {Verdict::Accepted, wire::encodeFrame(wire::LoginVerdict{true, {}})};
}

} // namespace qlkb::server
