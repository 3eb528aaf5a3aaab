/*
 * Builds the messages shown after a login attempt and decides when failed attempts end the
 * program.
 */
#include "board_core/login_attempts.h"

namespace qlkb::board {

QStringList LoginAttempts::messagesFor(BoardConnection::Outcome outcome) const
{
    QStringList messages;
    switch (outcome) {
    case BoardConnection::Outcome::Accepted:
        return messages;
    case BoardConnection::Outcome::Unreachable:
        messages << QStringLiteral("无法连接！请确认服务器地址正确且服务器已启动！");
        break;
    case BoardConnection::Outcome::Refused:
        messages << QStringLiteral("登录被拒绝！请确认用户名、密码是否正确");
        break;
    }
    // Once m_count reaches kMaxLoginAttempts, any failure also appends the closing notice; an
    // accepted login never ends the program.
    if (endsProgram(outcome))
        messages << QStringLiteral("您的尝试次数已达到3次，系统即将关闭！");
    return messages;
}

bool LoginAttempts::endsProgram(BoardConnection::Outcome outcome) const
{
    return outcome != BoardConnection::Outcome::Accepted && m_count >= kMaxLoginAttempts;
}

} // namespace qlkb::board
