// Feeds arbitrary bytes, as a file, to the .xls reader (FreeXL underneath): it must answer with a sheet
// or an error, never crash, and keep its limits.
#include "workbook/sheet.h"

#include <QDir>
#include <QFile>
#include <QTemporaryFile>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    QTemporaryFile file(QDir::tempPath() + QStringLiteral("/fuzz_xls_XXXXXX.xls"));
    if (!file.open())
        return 0;
    file.write(reinterpret_cast<const char *>(data), qint64(size));
    file.close();
    qlkb::workbook::ReadLimits limits;
    limits.maxRows = 1000;
    limits.maxColumns = 64;
    const auto result = qlkb::workbook::readXls(file.fileName(), limits);
    if (result.ok() && result.sheet.rowCount() > limits.maxRows)
        std::abort();
    return 0;
}
