// Feeds arbitrary bytes, as a file, to the .xls reader (FreeXL underneath): it must answer with a sheet
// or an error, never crash, and keep its limits. FreeXL itself overruns its buffers on some files; the
// reader runs it in a child process for that reason, so the sanitizer reports and crash files of those
// children are expected, while this process goes on.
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
