// Feeds arbitrary bytes, as a file, to the .xls reader (FreeXL underneath, in the reading program
// xls-reader): it must answer with a sheet or an error, never crash, and keep its limits. FreeXL itself
// overruns its buffers on some files; it runs in the reading program for that reason, so the sanitizer
// reports and crash files of that program are expected, while this process goes on. Only inputs that
// start as a compound file are read (each starts the program once); the answer's own parser has a target
// of its own (fuzz_xls_answer).
#include "workbook/sheet.h"

#include <QDir>
#include <QFile>
#include <QTemporaryFile>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static const QByteArray kCompoundFile("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
    const QByteArrayView input(reinterpret_cast<const char *>(data), qsizetype(size));
    if (!input.startsWith(kCompoundFile))
        return 0;
    QTemporaryFile file(QDir::tempPath() + QStringLiteral("/fuzz_xls_XXXXXX.xls"));
    if (!file.open())
        return 0;
    file.write(input.data(), input.size());
    file.close();
    qlkb::workbook::ReadLimits limits;
    limits.maxRows = 1000;
    limits.maxColumns = 64;
    const auto result = qlkb::workbook::readXls(file.fileName(), limits);
    if (result.ok() && result.sheet.rowCount() > limits.maxRows)
        std::abort();
    return 0;
}
