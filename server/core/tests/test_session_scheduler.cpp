// The rule of which database session takes or wakes for a request.
#include "session_scheduler.h"

#include <gtest/gtest.h>

using namespace qlkb::server;

namespace {

const char *name(Wake w)
{
    switch (w) {
    case Wake::None:
        return "none";
    case Wake::One:
        return "one";
    case Wake::All:
        return "all";
    }
    return "?";
}

// The idle sessions of one group of queues: watching or asleep, able to take shared requests or holding
// a transaction.
struct Idle
{
    int watchingTakers = 0;
    int watchingHolders = 0;
    int sleepingTakers = 0;
    int sleepingHolders = 0;
};

SessionScheduler schedulerWith(const Idle &idle)
{
    SessionScheduler s;
    for (int i = 0; i < idle.watchingTakers; ++i)
        s.startWatching(true);
    for (int i = 0; i < idle.watchingHolders; ++i)
        s.startWatching(false);
    for (int i = 0; i < idle.sleepingTakers; ++i)
        s.startSleeping(true);
    for (int i = 0; i < idle.sleepingHolders; ++i)
        s.startSleeping(false);
    return s;
}

} // namespace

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
        const bool takes = SessionScheduler::takesShared(c.pullsShared, c.holdsTransaction);
        EXPECT_EQ(SessionScheduler::next(c.hasCommand, takes, c.sharedWaiting), c.expected) << c.name;
    }
}

TEST(SessionScheduler, SleepersWakeOnlyWhenTheWatchersCannotTakeAllThatWaits)
{
    struct Case
    {
        const char *name;
        Idle idle;
        std::size_t waiting;
        Wake expected;
    };
    const Case cases[] = {
        {"nobody asleep", {.watchingTakers = 0}, 3, Wake::None},
        {"watcher takes it", {.watchingTakers = 1, .sleepingTakers = 2}, 1, Wake::None},
        {"more waiting than watchers", {.watchingTakers = 1, .sleepingTakers = 2}, 2, Wake::One},
        {"all asleep", {.sleepingTakers = 3}, 1, Wake::One},
        // A watcher holding a transaction will not take the request: a sleeper must.
        {"watching holder is no taker", {.watchingHolders = 1, .sleepingTakers = 1}, 1, Wake::One},
        // Waking one could wake the holder, which leaves the request waiting.
        {"sleeping holder among sleepers", {.sleepingTakers = 1, .sleepingHolders = 1}, 1, Wake::All},
        {"only the holder asleep", {.sleepingHolders = 1}, 1, Wake::All},
        {"holder asleep, watcher takes it", {.watchingTakers = 1, .sleepingHolders = 1}, 1, Wake::None},
    };
    for (const Case &c : cases) {
        const Wake got = schedulerWith(c.idle).wakeForShared(c.waiting);
        EXPECT_EQ(got, c.expected) << c.name << ": woke " << name(got);
    }
}

TEST(SessionScheduler, CommandsWakeEverySleeperSinceAnyMayBeTheirs)
{
    EXPECT_EQ(schedulerWith({.watchingTakers = 2}).wakeForCommand(), Wake::None);
    EXPECT_EQ(schedulerWith({.sleepingTakers = 1}).wakeForCommand(), Wake::All);
    EXPECT_EQ(schedulerWith({.watchingTakers = 1, .sleepingHolders = 1}).wakeForCommand(), Wake::All);
}

// Sessions go from watching to sleeping and back; the counts follow, so a session that left does not
// keep others asleep (or awake).
TEST(SessionScheduler, SessionsThatStopWatchingOrSleepingNoLongerCount)
{
    SessionScheduler s;
    s.startWatching(true);
    EXPECT_EQ(s.wakeForShared(1), Wake::None);
    s.startSleeping(false); // a transaction holder falls asleep
    EXPECT_EQ(s.wakeForShared(2), Wake::All);
    s.stopWatching(true);
    s.startSleeping(true); // the watcher falls asleep too
    EXPECT_EQ(s.wakeForShared(1), Wake::All);
    s.stopSleeping(false); // the holder wakes for its client's command
    EXPECT_EQ(s.wakeForShared(1), Wake::One);
    s.stopSleeping(true);
    EXPECT_EQ(s.wakeForShared(1), Wake::None);
    EXPECT_EQ(s.wakeForCommand(), Wake::None);
}

TEST(SessionScheduler, OnlyTheSessionIdleMostRecentlyWatches)
{
    const WatchTicket taker{.takesShared = true, .turn = 5, .pushesSeen = 100};
    const WatchTicket holder{.takesShared = false, .turn = 0, .pushesSeen = 100};
    struct Case
    {
        const char *name;
        WatchTicket ticket;
        quint64 pushes;
        quint64 turn;
        bool keepsWatching;
        bool takenOver;
    };
    const Case cases[] = {
        {"nothing happened", taker, 100, 5, true, false},
        {"a push ends the watch", taker, 101, 5, false, false},
        {"a newer watcher takes over", taker, 100, 6, false, true},
        {"holder ignores newer watchers", holder, 100, 6, true, false},
        {"holder sees its client's command", holder, 101, 6, false, false},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(SessionScheduler::keepsWatching(c.ticket, c.pushes, c.turn), c.keepsWatching) << c.name;
        EXPECT_EQ(SessionScheduler::watchTakenOver(c.ticket, c.turn), c.takenOver) << c.name;
    }
}
