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

#if defined(__SANITIZE_ADDRESS__) && !defined(__clang__)
#include <iconv.h>
#include <sanitizer/common_interface_defs.h>
#endif

#if defined(__SANITIZE_ADDRESS__) && !defined(__clang__)
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size);

namespace {

// GCC's sanitizer reads the debug information of the code a report names when it first names it. Read
// here once, in this process, it is inherited by every reader child: a child's expected report (FreeXL's
// iconv calls, called from the reader, called from here) would read it anew each time, over a minute of
// processor time in a replay, which a loaded machine stretches past the test's time limit.
bool readSymbols(void *caller)
{
    char name[256];
    for (void *pc : {caller, reinterpret_cast<void *>(&LLVMFuzzerTestOneInput),
                     reinterpret_cast<void *>(&qlkb::workbook::readXls), reinterpret_cast<void *>(&iconv)})
        __sanitizer_symbolize_pc(pc, "%f %L", name, sizeof name);
    return true;
}

} // namespace
#endif

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
#if defined(__SANITIZE_ADDRESS__) && !defined(__clang__)
    static const bool symbolsRead = readSymbols(__builtin_return_address(0));
    (void)symbolsRead;
#endif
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
