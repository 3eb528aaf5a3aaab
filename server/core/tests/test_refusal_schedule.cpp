// When refused logins hear their verdict: one after another per address, other addresses not held up,
// and a bounded number of addresses and waiting refusals.
#include "refusal_schedule.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

using namespace qlkb::server;
using namespace std::chrono_literals;

namespace {

struct Step
{
    int atMs;    // the clock when the step happens
    bool answer; // false: a refusal comes from `address`; true: its earliest one is answered
    const char *address;
    std::optional<int> verdictMs; // for a refusal: when it is to be answered; none: no time, closed
    int addressesAfter;           // addresses tracked after the step
};

struct Case
{
    const char *name;
    int maxAddresses;
    int maxWaitingPerAddress;
    std::vector<Step> steps;
};

constexpr bool kRefuse = false;
constexpr bool kAnswer = true;

} // namespace

TEST(RefusalSchedule, AnswersRefusalsOfAnAddressOneDelayApartWithinItsCaps)
{
    const Case cases[] = {
        {"one address: each refusal a delay after the one before",
         8,
         8,
         {{0, kRefuse, "10.0.0.1", 1000, 1},
          {0, kRefuse, "10.0.0.1", 2000, 1},
          {0, kRefuse, "10.0.0.1", 3000, 1},
          {300, kRefuse, "10.0.0.1", 4000, 1}}},
        {"other addresses are not held up",
         8,
         8,
         {{0, kRefuse, "10.0.0.1", 1000, 1},
          {0, kRefuse, "10.0.0.1", 2000, 1},
          {0, kRefuse, "10.0.0.2", 1000, 2},
          {500, kRefuse, "::1", 1500, 3},
          {600, kRefuse, "10.0.0.2", 2000, 3}}},
        {"an address whose queue emptied is forgotten and waits one delay again",
         8,
         8,
         {{0, kRefuse, "10.0.0.1", 1000, 1},
          {0, kRefuse, "10.0.0.2", 1000, 2},
          {1000, kAnswer, "10.0.0.1", {}, 1},
          {1000, kAnswer, "10.0.0.2", {}, 0},
          {1200, kRefuse, "10.0.0.1", 2200, 1}}},
        {"a refusal while the one before is answered late still waits a full delay after it",
         8,
         8,
         {{0, kRefuse, "10.0.0.1", 1000, 1},
          {0, kRefuse, "10.0.0.1", 2000, 1},
          {1400, kAnswer, "10.0.0.1", {}, 1},
          {2500, kRefuse, "10.0.0.1", 3500, 1}}},
        {"over the cap of one address: no time for it, others still get theirs",
         8,
         2,
         {{0, kRefuse, "10.0.0.1", 1000, 1},
          {0, kRefuse, "10.0.0.1", 2000, 1},
          {0, kRefuse, "10.0.0.1", {}, 1},
          {0, kRefuse, "10.0.0.2", 1000, 2},
          {1000, kAnswer, "10.0.0.1", {}, 2},
          {1000, kRefuse, "10.0.0.1", 3000, 2},
          {1000, kRefuse, "10.0.0.1", {}, 2}}},
        {"over the cap of addresses: a new one gets no time until a tracked one is forgotten",
         2,
         8,
         {{0, kRefuse, "10.0.0.1", 1000, 1},
          {0, kRefuse, "10.0.0.2", 1000, 2},
          {0, kRefuse, "10.0.0.3", {}, 2},
          {0, kRefuse, "10.0.0.1", 2000, 2},
          {1000, kAnswer, "10.0.0.2", {}, 1},
          {1000, kRefuse, "10.0.0.3", 2000, 2}}},
        {"answering an address with nothing waiting changes nothing",
         8,
         8,
         {{0, kAnswer, "10.0.0.1", {}, 0},
          {0, kRefuse, "10.0.0.2", 1000, 1},
          {0, kAnswer, "10.0.0.1", {}, 1},
          {0, kRefuse, "10.0.0.2", 2000, 1}}},
    };
    for (const Case &c : cases) {
        const auto start = RefusalSchedule::Clock::time_point{} + 1h;
        auto now = start;
        RefusalSchedule schedule(
            1000ms, [&now] { return now; }, c.maxAddresses, c.maxWaitingPerAddress);
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            const Step &step = c.steps[i];
            now = start + std::chrono::milliseconds(step.atMs);
            if (step.answer) {
                schedule.answered(QString::fromLatin1(step.address));
            } else {
                const std::optional<RefusalSchedule::Clock::time_point> at =
                    schedule.schedule(QString::fromLatin1(step.address));
                ASSERT_EQ(at.has_value(), step.verdictMs.has_value()) << c.name << ", step " << i;
                if (at) {
                    EXPECT_EQ(*at - start, std::chrono::milliseconds(*step.verdictMs))
                        << c.name << ", step " << i;
                }
            }
            EXPECT_EQ(schedule.addressCount(), step.addressesAfter) << c.name << ", step " << i;
        }
    }
}
