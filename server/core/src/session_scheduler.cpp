/*
 * Routes a request by fixed priority: transaction session, then own session, then a new own
 * session or the shared queue. An idle session takes its commands before shared requests, and
 * never takes shared requests while it holds a transaction.
 */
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

} // namespace qlkb::server
