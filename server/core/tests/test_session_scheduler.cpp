// The rule of which database session takes a request.
#include "session_scheduler.h"

#include <gtest/gtest.h>

using namespace qlkb::server;

// Four cases trace the rule. In pool mode a nonzero transaction session (4) takes the request, and
// 0 sends it to the shared queue. With a session per client, an own session of 0 means none exists
// yet, so a new one is made, while 7 is reused.
TEST(SessionScheduler, RequestGoesToTheTransactionThenTheOwnSessionThenTheSharedQueue)
{
    struct Case
    {
        const char *name;
        quint64 transactionSession;
        quint64 ownSession;
        bool sessionPerClient;
        RequestTarget expected;
    };
    const Case cases[] = {
        {"pool, no transaction", 0, 0, false, RequestTarget::SharedQueue},
        {"pool, transaction open", 4, 0, false, RequestTarget::TransactionSession},
        {"per client, first request", 0, 0, true, RequestTarget::NewOwnSession},
        {"per client, later requests", 0, 7, true, RequestTarget::OwnSession},
    };
    for (const Case &c : cases)
        EXPECT_EQ(SessionScheduler::target(c.transactionSession, c.ownSession, c.sessionPerClient),
                  c.expected)
            << c.name;
}

TEST(SessionScheduler, OwnCommandsComeFirstAndOnlyTakersTakeSharedRequests)
{
    struct Case
    {
        const char *name;
        bool pullsShared;
        bool holdsTransaction;
        bool hasCommand;
        bool sharedWaiting;
        Take expected;
    };
    const Case cases[] = {
        {"nothing waits", true, false, false, false, Take::Nothing},
        {"command before shared", true, false, true, true, Take::Command},
        {"pooled session takes shared", true, false, false, true, Take::SharedRequest},
        {"transaction holder leaves shared", true, true, false, true, Take::Nothing},
        {"transaction holder runs its command", true, true, true, true, Take::Command},
        {"session of its own never takes shared", false, false, false, true, Take::Nothing},
    };
    for (const Case &c : cases) {
        // takesShared folds the two session flags into one. A session that holds a transaction or
        // does not pull shared work yields false, so next returns Nothing even with a shared
        // request waiting. A waiting command is returned as Command in every case shown.
        const bool takes = SessionScheduler::takesShared(c.pullsShared, c.holdsTransaction);
        EXPECT_EQ(SessionScheduler::next(c.hasCommand, takes, c.sharedWaiting), c.expected) << c.name;
    }
}
