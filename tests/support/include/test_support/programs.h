#pragma once
#include <QString>

namespace qlkb::test {

// The path of the project's program `name`: in $QLKB_BIN_DIR when it is set (ctest sets it; a benchmark
// may be pointed at other builds' programs), otherwise in this build's bin folder.
QString programPath(const QString &name);

} // namespace qlkb::test
