/*
 * Sends one statement through a board session and waits for its answer in a local event loop, so
 * the caller blocks until the reply comes or the time limit passes; failures go to a callback.
 */
#include "board_core/run_statement.h"

#include <QEventLoop>
#include <QTimer>

namespace qlkb::board {

net::Reply waitForAnswer(net::BoardSession &session, quint32 requestId, int timeoutMs)
{
    net::Reply answer;
    answer.requestId = requestId;
    // Prefilled as the timeout result: it stays as is if the timer ends the loop before an answer
    // arrives.
    answer.error = QStringLiteral("Request timed out");
    QEventLoop loop; // also the handler's context: an answer after the time limit goes nowhere
    // If the handler can't be registered, nothing waits and the timeout reply comes back at once.
    if (!session.whenAnswered(requestId, &loop, [&answer, &loop](const net::Reply &reply) {
            answer = reply;
            loop.quit();
        }))
        return answer;
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    loop.exec();
    return answer;
}

bool runStatement(net::BoardSession &session, int timeoutMs, bool select, const QString &sql,
                  const wire::ParamList &params, net::Reply *reply,
                  const std::function<void(const QString &error)> &failed)
{
    const quint32 request = select ? session.select(sql, params) : session.execute(sql, params);
    net::Reply answer = waitForAnswer(session, request, timeoutMs);
    const bool ok = answer.ok;
    // failed must hold a callable: it runs for every failure, a timeout included.
    if (!ok)
        failed(answer.error);
    if (reply)
        *reply = std::move(answer);
    return ok;
}

} // namespace qlkb::board
