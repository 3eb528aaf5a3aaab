/*
 * Sends each board message to the log as an info line under the qlkb.board category.
 */
#include "board_app/board_log.h"

namespace qlkb::board {

Q_LOGGING_CATEGORY(lcBoardLog, "qlkb.board")

void writeBoardLog(const QString &text)
{
    qCInfo(lcBoardLog, "%s", qUtf8Printable(text));
}

} // namespace qlkb::board
