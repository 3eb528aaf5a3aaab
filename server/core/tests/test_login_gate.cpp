// What a connection's first messages get before its login is accepted.
#include "login_gate.h"

#include "wire/codec.h"
#include "wire/passwords.h"
#include "wire/vocabulary.h"

#include <gtest/gtest.h>

using namespace qlkb;
using namespace qlkb::server;

namespace {

wire::LoginVerdict verdictIn(const QByteArray &frame)
{
    wire::FrameDecoder decoder;
    decoder.append(frame);
    const std::optional<wire::Message> m = decoder.next();
    return m ? std::get<wire::LoginVerdict>(*m) : wire::LoginVerdict{};
}

} // namespace

TEST(LoginGate, OnlyAnAcceptedLoginPassesAndFillsTheClientsNames)
{
    using V = LoginGate::Verdict;
    struct Case
    {
        const char *name;
        wire::Message message;
        V expected;
    };
    const Case cases[] = {
        {"board", wire::Login{wire::kBoardApplication, wire::kBoardVersion, "7", wire::kBoardPassword},
         V::Accepted},
        {"administration",
         wire::Login{wire::kAdminApplication, "2.0", wire::kAdminUser, wire::kAdminPassword}, V::Accepted},
        {"wrong password", wire::Login{wire::kBoardApplication, wire::kBoardVersion, "7", "x"}, V::Refused},
        {"unknown program", wire::Login{"Other", "0.1", "7", wire::kBoardPassword}, V::Refused},
        {"request first", wire::Select{1, {}, QStringLiteral("select 1"), {}}, V::NotALogin},
        {"marquee first", wire::ClientCodedMessage{wire::coded_message::kMarqueeText, QStringLiteral("x")},
         V::NotALogin},
    };
    for (const Case &c : cases) {
        ClientInfo info;
        info.address = QStringLiteral("10.0.0.5");
        const LoginGate::Admission a = LoginGate::admit(c.message, info);
        EXPECT_EQ(a.verdict, c.expected) << c.name;
        EXPECT_EQ(info.address, QStringLiteral("10.0.0.5")) << c.name;
        if (c.expected == V::NotALogin) {
            EXPECT_TRUE(a.answer.isEmpty()) << c.name;
            EXPECT_TRUE(info.userName.isEmpty()) << c.name;
            continue;
        }
        const wire::LoginVerdict verdict = verdictIn(a.answer);
        EXPECT_EQ(verdict.accepted, c.expected == V::Accepted) << c.name;
        const auto &login = std::get<wire::Login>(c.message);
        if (c.expected == V::Accepted) {
            EXPECT_EQ(info.userName, login.userName) << c.name;
            EXPECT_EQ(info.applicationName, login.applicationName) << c.name;
            EXPECT_EQ(info.version, login.applicationVersion) << c.name;
        } else {
            EXPECT_EQ(verdict.text, QStringLiteral("Login refused")) << c.name;
            EXPECT_TRUE(info.userName.isEmpty() && info.applicationName.isEmpty()) << c.name;
        }
    }
}
