#include "appserver_core/request_throttle.h"

#include <gtest/gtest.h>

using namespace qlkb::appserver;
using namespace std::chrono;
using namespace std::chrono_literals;

namespace {

// A wall clock the test sets.
struct TestClock
{
    system_clock::time_point now = system_clock::time_point(sys_days(2026y / 12 / 13) + 8h);
    RequestThrottle::Clock function()
    {
        return [this] { return now; };
    }
};

} // namespace

TEST(RequestThrottle, SixtyFiveCallsPassTheSixtySixthIsRefusedAndTheCountStays)
{
    TestClock clock;
    RequestThrottle throttle(60, 65, clock.function());
    for (int i = 1; i <= 65; ++i) {
        EXPECT_TRUE(throttle.authorize("A")) << i;
        clock.now += 100ms;
    }
    EXPECT_FALSE(throttle.authorize("A"));
    EXPECT_FALSE(throttle.authorize("A"));
    EXPECT_EQ(throttle.countOf("A"), 65);
}

TEST(RequestThrottle, WindowIsFixedFromItsFirstCall)
{
    // After a full window at t = 0, a call at `later` is refused while fewer than 60 whole seconds passed.
    const struct
    {
        milliseconds later;
        bool allowed;
    } cases[] = {
        {59'900ms, false},                    // 59 whole seconds: still the old window
        {59'999ms, false},  {60'000ms, true}, // 60 whole seconds: a new window
        {-59'900ms, false}, // clock set back a little: the distance counts, whatever its direction
        {-60'000ms, true},  // clock set back a minute or more: a new window
        {3600'000ms, true},
    };
    for (const auto &c : cases) {
        TestClock clock;
        RequestThrottle throttle(60, 65, clock.function());
        const auto start = clock.now;
        for (int i = 0; i < 65; ++i)
            ASSERT_TRUE(throttle.authorize("A"));
        clock.now = start + c.later;
        EXPECT_EQ(throttle.authorize("A"), c.allowed) << c.later.count();
        EXPECT_EQ(throttle.countOf("A"), c.allowed ? 1 : 65) << c.later.count();
    }
}

TEST(RequestThrottle, CallsInsideTheWindowDoNotMoveIt)
{
    TestClock clock;
    RequestThrottle throttle(60, 65, clock.function());
    const auto start = clock.now;
    ASSERT_TRUE(throttle.authorize("A"));
    clock.now = start + 50s;
    for (int i = 0; i < 64; ++i)
        ASSERT_TRUE(throttle.authorize("A"));
    clock.now = start + 61s; // 11 s after the last calls, but 61 s after the window began
    EXPECT_TRUE(throttle.authorize("A"));
    EXPECT_EQ(throttle.countOf("A"), 1);
}

TEST(RequestThrottle, SessionsAreCountedApartAndClosingForgetsOnlyOne)
{
    TestClock clock;
    RequestThrottle throttle(60, 65, clock.function());
    for (int i = 0; i < 65; ++i) {
        ASSERT_TRUE(throttle.authorize("A"));
        ASSERT_TRUE(throttle.authorize("B"));
    }
    EXPECT_FALSE(throttle.authorize("A"));
    throttle.sessionClosed("A");
    throttle.sessionClosed("never seen");
    EXPECT_EQ(throttle.countOf("A"), 0);
    EXPECT_EQ(throttle.countOf("B"), 65);
    EXPECT_TRUE(throttle.authorize("A"));
    EXPECT_FALSE(throttle.authorize("B"));
}

TEST(RequestThrottle, WholeSecondsRoundTheMillisecondsHalfToEven)
{
    const auto t0 = system_clock::time_point(sys_days(2026y / 1 / 1));
    const struct
    {
        microseconds distance;
        long long seconds;
    } cases[] = {
        {0us, 0},
        {999'499us, 0},
        {999'500us, 1},     // 999.5 ms rounds to the even 1000
        {59'998'500us, 59}, // 59998.5 ms rounds to the even 59998
        {59'999'500us, 60}, // 59999.5 ms rounds to the even 60000
        {86'400'000'000us, 86400},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(RequestThrottle::wholeSecondsApart(t0, t0 + c.distance), c.seconds) << c.distance.count();
        EXPECT_EQ(RequestThrottle::wholeSecondsApart(t0 + c.distance, t0), c.seconds) << c.distance.count();
    }
}
