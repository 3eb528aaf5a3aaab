#include "session_scheduler.h"

namespace qlkb::server {

RequestTarget SessionScheduler::target(quint64 transactionSession, quint64 ownSession, bool sessionPerClient)
{
    if (transactionSession)
        return RequestTarget::TransactionSession;
    if (ownSession)
        return RequestTarget::OwnSession;
    return sessionPerClient ? RequestTarget::NewOwnSession : RequestTarget::SharedQueue;
}

bool SessionScheduler::takesShared(bool pullsShared, bool holdsTransaction)
{
    return pullsShared && !holdsTransaction;
}

Take SessionScheduler::next(bool hasCommand, bool takesShared, bool sharedWaiting)
{
    if (hasCommand)
        return Take::Command;
    return takesShared && sharedWaiting ? Take::SharedRequest : Take::Nothing;
}

void SessionScheduler::startWatching(bool takesShared)
{
    m_watchingTakers += takesShared ? 1 : 0;
}

void SessionScheduler::stopWatching(bool takesShared)
{
    m_watchingTakers -= takesShared ? 1 : 0;
}

void SessionScheduler::startSleeping(bool takesShared)
{
    ++m_sleepers;
    m_sleepingNonTakers += takesShared ? 0 : 1;
}

void SessionScheduler::stopSleeping(bool takesShared)
{
    --m_sleepers;
    m_sleepingNonTakers -= takesShared ? 0 : 1;
}

bool SessionScheduler::keepsWatching(const WatchTicket &ticket, quint64 pushes, quint64 turn)
{
    return pushes == ticket.pushesSeen && !watchTakenOver(ticket, turn);
}

bool SessionScheduler::watchTakenOver(const WatchTicket &ticket, quint64 turn)
{
    return ticket.takesShared && turn != ticket.turn;
}

Wake SessionScheduler::wakeForShared(std::size_t waiting) const
{
    if (m_sleepers == 0 || waiting <= std::size_t(m_watchingTakers))
        return Wake::None;
    // One woken sleeper must be able to take the request; with a non-taker among them, wake them all.
    return m_sleepingNonTakers == 0 ? Wake::One : Wake::All;
}

Wake SessionScheduler::wakeForCommand() const
{
    return m_sleepers > 0 ? Wake::All : Wake::None;
}

} // namespace qlkb::server
