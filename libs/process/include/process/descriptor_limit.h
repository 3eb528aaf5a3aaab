#pragma once

namespace qlkb::process {

// Raises this process's soft limit on open file descriptors to its hard limit, which is what the system
// allows it. Every client connection and database file is a descriptor, and the usual soft limit (1024)
// runs out long before the machine does. Child processes inherit the raised limit. Nothing changes when
// the limit cannot be read or set.
void raiseDescriptorLimit();

} // namespace qlkb::process
