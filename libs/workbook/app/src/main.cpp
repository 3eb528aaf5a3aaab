// xls-reader: reads the first worksheet of an Excel 97-2003 workbook with FreeXL for
// qlkb::workbook::readXls, which starts it, and sends the cells on standard output (xls_answer.h).
//     xls-reader FILE MAX_COLUMNS MAX_MEMORY_BYTES
// FreeXL runs here, in a process of its own, under a limit on its address space set before the file is
// opened: a file that makes FreeXL crash, hang or grow cannot reach the program that reads. A reading
// that reaches the limit ends with a Failed frame saying so (and, after it, a line on standard error);
// exit code 0 whenever the answer went out whole. Standard output carries the answer alone: the program's
// messages go to its category, routed to standard error.
#include "freexl_sheet.h"
#include "xls_answer.h"

#include "log/message_handler.h"
#include "log/stderr_sink.h"

#include <QByteArray>
#include <QLoggingCategory>
#include <QString>

#include <cerrno>
#include <cstring>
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

Q_LOGGING_CATEGORY(lcXlsReader, "qlkb.xlsreader")

void report(const QString &text)
{
    qCInfo(lcXlsReader, "%s", qUtf8Printable(text));
}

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
    const qlkb::log::Route logRoute(lcXlsReader().categoryName(), &qlkb::log::writeToStderr);
    bool columnsOk = false, memoryOk = false;
    const int maxColumns = argc == 4 ? QByteArray(argv[2]).toInt(&columnsOk) : 0;
    const qint64 maxMemory = argc == 4 ? QByteArray(argv[3]).toLongLong(&memoryOk) : 0;
    if (!columnsOk || !memoryOk || maxColumns <= 0 || maxMemory <= 0) {
        report(QStringLiteral("usage: xls-reader FILE MAX_COLUMNS MAX_MEMORY_BYTES"));
        return 2;
    }
    // Made before the limit holds: once it is reached, nothing more may be had.
    const QByteArray memoryLimitMessage =
        QStringLiteral("读取文件所需的内存超过限制（%1 MB）").arg(maxMemory >> 20).toUtf8();
    if (!limitMemory(maxMemory)) {
        report(QStringLiteral("xls-reader: setrlimit: ") + QString::fromLocal8Bit(std::strerror(errno)));
        return 1;
    }
    qlkb::workbook::XlsAnswerWriter answer(STDOUT_FILENO);
    bool limitReached = false;
    try {
        qlkb::workbook::sendFirstSheet(QByteArray(argv[1]), maxColumns, memoryLimitMessage, answer);
    } catch (const std::bad_alloc &) {
        answer.fail(memoryLimitMessage);
        limitReached = true;
    }
    const bool sent = answer.flush();
    // Only now: the line takes memory, and the answer must not depend on there being any.
    if (limitReached)
        report(QStringLiteral("xls-reader: memory limit of %1 bytes reached").arg(maxMemory));
    return sent ? 0 : 1;
}
