#pragma once
// The first worksheet of an .xls read with FreeXL and sent, cell by cell, as the reading program's
// answer. FreeXL counts a date's days one by one; the date cells are found ahead of it (XlsDateCells)
// and FreeXL reads a copy whose date styles are plain numbers, which are made dates here.

#include <QByteArray>

namespace qlkb::workbook {

class XlsAnswerWriter;

// Sends the cells of columns below `maxColumns` and a closing frame. `memoryLimitMessage`: the closing
// message when FreeXL runs out of memory.
void sendFirstSheet(const QByteArray &path, int maxColumns, const QByteArray &memoryLimitMessage,
                    XlsAnswerWriter &answer);

} // namespace qlkb::workbook
