// Feeds arbitrary bytes, as the reading program's answer, to the parser of that answer, in pieces whose
// size the first byte sets: it must give a sheet or an error, never crash, and keep its limits.
#include "xls_answer.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size == 0)
        return 0;
    qlkb::workbook::ReadLimits limits;
    limits.maxRows = 1000;
    limits.maxColumns = 64;
    limits.maxCellChars = 500;
    limits.maxXlsAnswerBytes = 64 * 1024;
    qlkb::workbook::XlsAnswerParser parser(limits);
    const QByteArrayView answer(reinterpret_cast<const char *>(data) + 1, qsizetype(size - 1));
    const qsizetype piece = 1 + data[0];
    for (qsizetype at = 0; at < answer.size(); at += piece)
        if (!parser.feed(answer.sliced(at, std::min(piece, answer.size() - at))))
            break;
    const qlkb::workbook::ReadResult result = parser.finish();
    const qlkb::workbook::Sheet &sheet = result.sheet;
    if ((!result.ok() && sheet.rowCount() != 0) || sheet.rowCount() > limits.maxRows)
        std::abort();
    for (int row = 0; row < sheet.rowCount(); ++row) {
        if (sheet.columnCount(row) > limits.maxColumns)
            std::abort();
        for (int column = 0; column < sheet.columnCount(row); ++column)
            if (sheet.cell(row, column).text.size() > limits.maxCellChars)
                std::abort();
    }
    return 0;
}
