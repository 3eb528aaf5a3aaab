/*
 * Raises the open-file soft limit to the hard limit when it is lower; a failed read or set leaves
 * it unchanged.
 */
#include "process/descriptor_limit.h"

#include <sys/resource.h>

namespace qlkb::process {

void raiseDescriptorLimit()
{
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &limit);
    }
}

} // namespace qlkb::process
