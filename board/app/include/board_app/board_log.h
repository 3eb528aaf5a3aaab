#pragma once
// The board's log: what went wrong with its data and its connection (failed queries, lost connections,
// reconnections), one message each in the category "qlkb.board". The board program routes them to its
// log file (log::FileLog: dated lines on stderr and in QLBillboard.log beside the program, kept below
// 1 MiB with one previous file, repeats counted).

#include <QLatin1StringView>
#include <QLoggingCategory>

namespace qlkb::board {

Q_DECLARE_LOGGING_CATEGORY(lcBoardLog)

// The log file's name in the program folder.
inline constexpr QLatin1StringView kBoardLogFileName{"QLBillboard.log"};

// One message of the board's log.
void writeBoardLog(const QString &text);

} // namespace qlkb::board
