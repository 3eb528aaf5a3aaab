/*
 * Both waits run a local event loop that certain signals or a single-shot timer quit. waitForReply
 * gives the loop as the handler's context, so a late answer has no receiver once the loop is
 * destroyed. If the session does not register the request, the timed-out reply returns at once.
 */
#include "test_support/session_waits.h"

#include <QEventLoop>
#include <QTimer>

namespace qlkb::test {

net::Reply waitForReply(net::BoardSession &session, quint32 requestId, int timeoutMs)
{
    net::Reply timedOut;
    timedOut.requestId = requestId;
    timedOut.error = QStringLiteral("Request timed out");
    std::optional<net::Reply> answer;
    QEventLoop loop; // also the handler's context: an answer after the time limit goes nowhere
    const bool waiting = session.whenAnswered(requestId, &loop, [&answer, &loop](const net::Reply &reply) {
        answer = reply;
        loop.quit();
    });
    if (!waiting)
        return timedOut;
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    loop.exec();
    return answer ? *answer : timedOut;
}

bool waitForLogin(net::BoardSession &session, int timeoutMs)
{
    using State = net::BoardSession::State;
    // Once the session is logged in or disconnected, no further signal would quit the loop, so the
    // answer is read straight from the state.
    if (session.state() == State::LoggedIn || session.state() == State::Disconnected)
        return session.state() == State::LoggedIn;
    QEventLoop loop;
    QObject::connect(&session, &net::BoardSession::loginAccepted, &loop, &QEventLoop::quit);
    QObject::connect(&session, &net::BoardSession::loginRefused, &loop, &QEventLoop::quit);
    QObject::connect(&session, &net::BoardSession::disconnected, &loop, &QEventLoop::quit);
    QObject::connect(&session, &net::BoardSession::connectFailed, &loop, &QEventLoop::quit);
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    loop.exec();
    return session.state() == State::LoggedIn;
}

} // namespace qlkb::test
