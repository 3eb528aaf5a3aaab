#include "board_core/run_statement.h"

namespace qlkb::board {

bool runStatement(net::BoardSession &session, int timeoutMs, bool select, const QString &sql,
                  const wire::ParamList &params, net::Reply *reply,
                  const std::function<void(const QString &error)> &failed)
{
    const quint32 request = select ? session.select(sql, params) : session.execute(sql, params);
    net::Reply answer = session.waitForReply(request, timeoutMs);
    const bool ok = answer.ok;
    if (!ok)
        failed(answer.error);
    if (reply)
        *reply = std::move(answer);
    return ok;
}

} // namespace qlkb::board
