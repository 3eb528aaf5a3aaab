// Feeds arbitrary bytes to the grid.ini reader; whatever it accepts must survive a write and re-read.
#include "board_screens/grid_layout.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    using namespace qlkb::board::screens;
    const QByteArray text(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    const std::optional<GridLayout> layout = parseGridLayout(text);
    if (!layout)
        return 0;
    const std::optional<GridLayout> again = parseGridLayout(serializeGridLayout(*layout));
    if (!again || again->columns.size() != layout->columns.size())
        std::abort();
    return 0;
}
