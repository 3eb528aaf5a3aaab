// xls-reader: reads the first worksheet of an Excel 97-2003 workbook with FreeXL for
// qlkb::workbook::readXls, which starts it, and sends the cells on standard output (xls_answer.h).
//     xls-reader FILE MAX_COLUMNS MAX_MEMORY_BYTES
// FreeXL runs here, in a process of its own, under a limit on its address space set before the file is
// opened: a file that makes FreeXL crash, hang or grow cannot reach the program that reads. A reading
// that reaches the limit ends with a Failed frame saying so (and a line on standard error); exit code 0
// whenever the answer went out whole.
#include "freexl_sheet.h"
#include "xls_answer.h"

#include <QByteArray>
#include <QString>

#include <cstdio>
#include <new>
#include <sys/resource.h>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define QLKB_SANITIZER_SHADOW 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define QLKB_SANITIZER_SHADOW 1
#endif
#endif

namespace {

// Bounds the address space of this process. A sanitizer build has reserved terabytes of shadow memory
// before main: a bound would refuse its every allocation, so it runs without one.
bool limitMemory(qint64 bytes)
{
#ifdef QLKB_SANITIZER_SHADOW
    Q_UNUSED(bytes);
    return true;
#else
    const rlimit limit{rlim_t(bytes), rlim_t(bytes)};
    return ::setrlimit(RLIMIT_AS, &limit) == 0;
#endif
}

} // namespace

int main(int argc, char **argv)
{
    bool columnsOk = false, memoryOk = false;
    const int maxColumns = argc == 4 ? QByteArray(argv[2]).toInt(&columnsOk) : 0;
    const qint64 maxMemory = argc == 4 ? QByteArray(argv[3]).toLongLong(&memoryOk) : 0;
    if (!columnsOk || !memoryOk || maxColumns <= 0 || maxMemory <= 0) {
        std::fprintf(stderr, "usage: xls-reader FILE MAX_COLUMNS MAX_MEMORY_BYTES\n");
        return 2;
    }
    // Made before the limit holds: once it is reached, nothing more may be had.
    const QByteArray memoryLimitMessage =
        QStringLiteral("读取文件所需的内存超过限制（%1 MB）").arg(maxMemory >> 20).toUtf8();
    if (!limitMemory(maxMemory)) {
        std::perror("xls-reader: setrlimit");
        return 1;
    }
    qlkb::workbook::XlsAnswerWriter answer(STDOUT_FILENO);
    try {
        qlkb::workbook::sendFirstSheet(QByteArray(argv[1]), maxColumns, memoryLimitMessage, answer);
    } catch (const std::bad_alloc &) {
        std::fprintf(stderr, "xls-reader: memory limit of %lld bytes reached\n",
                     static_cast<long long>(maxMemory));
        answer.fail(memoryLimitMessage);
    }
    return answer.flush() ? 0 : 1;
}
