// A session paused on a client's unsent answers goes on when the network thread makes room.
#include "client_flow.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <thread>

using namespace qlkb::server;
using namespace std::chrono_literals;

namespace {

// Far longer than any of these waits takes on a loaded machine; a wait that ends only with it is a fault.
constexpr auto kGenerous = 20s;

// Runs waitForRoom on a thread of its own; the future is ready once it returns, with the value `step` had
// then. A wait that never ends is left behind (it keeps the flow alive) so that the failure shows instead
// of hanging the test.
std::future<int> pausedSession(const std::shared_ptr<ClientFlow> &flow,
                               const std::shared_ptr<std::atomic<int>> &step)
{
    std::packaged_task<int()> wait([flow, step] {
        flow->waitForRoom();
        return step->load();
    });
    std::future<int> done = wait.get_future();
    std::thread(std::move(wait)).detach();
    return done;
}

// True once a session sleeps in the flow's waitForRoom: what the test changes from then on has to wake it.
bool sessionPaused(const ClientFlow &flow)
{
    const auto deadline = std::chrono::steady_clock::now() + kGenerous;
    while (flow.waiting() == 0) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

} // namespace

TEST(ClientFlow, NoWaitWithinThePauseLimitOrOnceCancelled)
{
    struct Case
    {
        const char *name;
        qint64 queued;
        qint64 backlog;
        bool cancelled;
    };
    const Case cases[] = {
        {"exactly at the limit", 60, 40, false},
        {"nothing unsent", 0, 0, false},
        {"over the limit, client gone", 200, 50, true},
    };
    for (const Case &c : cases) {
        auto flow = std::make_shared<ClientFlow>();
        flow->setPauseAbove(100);
        flow->queue(c.queued);
        flow->setSocketBacklog(c.backlog);
        if (c.cancelled)
            flow->cancel();
        auto step = std::make_shared<std::atomic<int>>(0);
        auto done = pausedSession(flow, step);
        // Nothing the test does after this wakes the session: it returns on its own or never.
        ASSERT_EQ(done.wait_for(kGenerous), std::future_status::ready) << c.name << ": the session paused";
        EXPECT_EQ(flow->waiting(), 0) << c.name;
    }
}

TEST(ClientFlow, PausedSessionGoesOnWhenRoomAppearsOrTheClientLeaves)
{
    struct Case
    {
        const char *name;
        std::function<void(ClientFlow &)> networkThread;
    };
    const Case cases[] = {
        {"answers handed to the socket", [](ClientFlow &f) { f.handedToSocket(80); }},
        {"socket wrote its backlog", [](ClientFlow &f) { f.setSocketBacklog(0); }},
        {"client gone", [](ClientFlow &f) { f.cancel(); }},
    };
    for (const Case &c : cases) {
        auto flow = std::make_shared<ClientFlow>();
        flow->setPauseAbove(100);
        flow->queue(80);
        flow->setSocketBacklog(50);
        auto step = std::make_shared<std::atomic<int>>(0);
        auto paused = pausedSession(flow, step);
        ASSERT_TRUE(sessionPaused(*flow)) << c.name << ": the session did not pause with 130 bytes unsent";
        step->store(1);
        c.networkThread(*flow);
        ASSERT_EQ(paused.wait_for(kGenerous), std::future_status::ready) << c.name << ": still paused";
        EXPECT_EQ(paused.get(), 1) << c.name << ": went on before the network thread made room";
    }
}

TEST(ClientFlow, ChangesThatLeaveTooMuchUnsentKeepTheSessionPaused)
{
    auto flow = std::make_shared<ClientFlow>();
    flow->setPauseAbove(100);
    flow->queue(200);
    auto step = std::make_shared<std::atomic<int>>(0);
    auto paused = pausedSession(flow, step);
    ASSERT_TRUE(sessionPaused(*flow));
    step->store(1);
    flow->handedToSocket(50); // 150 still queued
    flow->setSocketBacklog(10);
    // Each change above woke the session to look again; the one below is the first to leave room.
    step->store(2);
    flow->handedToSocket(100);
    ASSERT_EQ(paused.wait_for(kGenerous), std::future_status::ready);
    EXPECT_EQ(paused.get(), 2) << "went on with 160 bytes unsent above a limit of 100";
}
