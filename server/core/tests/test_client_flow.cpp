// A session paused on a client's unsent answers goes on when the network thread makes room.
#include "client_flow.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <thread>

using namespace qlkb::server;
using namespace std::chrono_literals;

namespace {

// Runs waitForRoom on a thread of its own; the future is ready once it returns. A wait that never ends
// is left behind (it keeps the flow alive) so that the failure shows instead of hanging the test.
std::future<void> pausedSession(const std::shared_ptr<ClientFlow> &flow)
{
    std::packaged_task<void()> wait([flow] { flow->waitForRoom(); });
    std::future<void> done = wait.get_future();
    std::thread(std::move(wait)).detach();
    return done;
}

} // namespace

TEST(ClientFlow, NoWaitWithinThePauseLimit)
{
    ClientFlow flow;
    flow.setPauseAbove(100);
    flow.queue(60);
    flow.setSocketBacklog(40);
    flow.waitForRoom(); // returns at once: exactly at the limit
    SUCCEED();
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
        auto paused = pausedSession(flow);
        EXPECT_EQ(paused.wait_for(20ms), std::future_status::timeout) << c.name;
        c.networkThread(*flow);
        EXPECT_EQ(paused.wait_for(5s), std::future_status::ready) << c.name;
    }
}

TEST(ClientFlow, ChangesThatLeaveTooMuchUnsentKeepTheSessionPaused)
{
    auto flow = std::make_shared<ClientFlow>();
    flow->setPauseAbove(100);
    flow->queue(200);
    auto paused = pausedSession(flow);
    flow->handedToSocket(50); // 150 still queued
    flow->setSocketBacklog(10);
    EXPECT_EQ(paused.wait_for(20ms), std::future_status::timeout);
    flow->handedToSocket(100);
    EXPECT_EQ(paused.wait_for(5s), std::future_status::ready);
}
