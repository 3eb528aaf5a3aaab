/*
 * Lowers this process's open-file soft limit to 64, calls raiseDescriptorLimit, and checks that
 * the soft limit comes back equal to the hard limit while the hard limit stays unchanged.
 */
#include "process/descriptor_limit.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <sys/resource.h>

namespace {

// The soft limit the test lowers to; any process may lower its own soft limit, root or not.
constexpr rlim_t kLowered = 64;

TEST(DescriptorLimit, SoftLimitBelowHardIsRaisedToHard)
{
    rlimit limit{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &limit), 0) << std::strerror(errno);
    const rlim_t hard = limit.rlim_max;
    if (hard <= kLowered)
        GTEST_SKIP() << "the hard limit on open files is " << hard
                     << ": no room below it to lower the soft one";
    // Only the soft limit changes; limit still holds the hard value read above.
    limit.rlim_cur = kLowered;
    if (::setrlimit(RLIMIT_NOFILE, &limit) != 0)
        GTEST_SKIP() << "this process may not lower its soft limit on open files: " << std::strerror(errno);

    qlkb::process::raiseDescriptorLimit();

    rlimit raised{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &raised), 0) << std::strerror(errno);
    EXPECT_EQ(raised.rlim_cur, hard);
    EXPECT_EQ(raised.rlim_max, hard) << "the hard limit is left as it was";
}

} // namespace
