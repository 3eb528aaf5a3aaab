#include "process/descriptor_limit.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

namespace {

rlimit descriptorLimit()
{
    rlimit limit{};
    EXPECT_EQ(::getrlimit(RLIMIT_NOFILE, &limit), 0);
    return limit;
}

TEST(DescriptorLimit, SoftLimitBelowHardIsRaisedToHard)
{
    rlimit limit = descriptorLimit();
    const rlim_t hard = limit.rlim_max;
    ASSERT_GT(hard, rlim_t(64)) << "the test lowers the soft limit below the hard one";
    limit.rlim_cur = 64;
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &limit), 0);

    qlkb::process::raiseDescriptorLimit();

    const rlimit raised = descriptorLimit();
    EXPECT_EQ(raised.rlim_cur, hard);
    EXPECT_EQ(raised.rlim_max, hard);
}

} // namespace
