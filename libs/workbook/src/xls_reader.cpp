// .xls through FreeXL: the whole file is parsed when opened, so the file size bounds the work. FreeXL
// runs in a forked child that sends the sheet back through a pipe: a malformed file may corrupt FreeXL's
// memory or take very long, and neither may reach the program that reads. FreeXL counts a date's days one
// by one; the date cells are found ahead of it (XlsDateCells) and FreeXL reads a copy whose date styles
// are plain numbers, which are made dates here.
#include "workbook/sheet.h"
#include "workbook_file.h"
#include "xls_date_cells.h"

#include <QDataStream>
#include <QDeadlineTimer>
#include <QFile>

#include <freexl.h>

#include <cerrno>
#include <cmath>
#include <csignal>
#include <poll.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

namespace qlkb::workbook {

namespace {

QString freexlError(int code)
{
    switch (code) {
    case FREEXL_FILE_NOT_FOUND:
        return QStringLiteral("文件不存在");
    case FREEXL_INSUFFICIENT_MEMORY:
        return QStringLiteral("内存不足");
    case FREEXL_BIFF_WORKBOOK_NOT_FOUND:
        return QStringLiteral("文件中没有工作簿");
    case FREEXL_BIFF_ILLEGAL_SHEET_INDEX:
    case FREEXL_BIFF_UNSELECTED_SHEET:
        return QStringLiteral("文件中没有工作表");
    case FREEXL_UNSUPPORTED_CHARSET:
    case FREEXL_INVALID_CHARACTER:
        return QStringLiteral("文件的字符编码无法识别");
    default:
        return QStringLiteral("文件已损坏或不是 Excel 97-2003 工作簿（FreeXL %1）").arg(code);
    }
}

class Handle
{
public:
    ~Handle()
    {
        if (m_handle)
            freexl_close(m_handle);
    }
    const void **out() { return &m_handle; }
    const void *get() const { return m_handle; }

private:
    const void *m_handle = nullptr;
};

// "YYYY-MM-DD", "YYYY-MM-DD HH:MM:SS" or "HH:MM:SS" as FreeXL writes date and time cells.
Cell dateCell(int type, const char *text)
{
    const QString s = QString::fromUtf8(text);
    if (type == FREEXL_CELL_DATE) {
        const QDate d = QDate::fromString(s, u"yyyy-MM-dd");
        return d.isValid() ? Cell::ofDate(d) : Cell::ofText(s);
    }
    if (type == FREEXL_CELL_DATETIME) {
        const QDate d = QDate::fromString(s.left(10), u"yyyy-MM-dd");
        const QTime t = QTime::fromString(s.mid(11), u"HH:mm:ss");
        return d.isValid() && t.isValid() ? Cell::ofDateTime(d, t) : Cell::ofText(s);
    }
    // A time of day alone is kept as the sheet shows it.
    return Cell::ofText(s);
}

// A number cell shown as a date, time of day or both, as FreeXL would give it; a serial that names no
// day stays a number.
Cell dateCell(XlsDateCells::Kind kind, double serial, bool date1904)
{
    if (kind == XlsDateCells::Kind::Time) {
        if (!std::isfinite(serial) || serial < 0 || serial >= 2958466)
            return Cell::ofNumber(serial);
        const qint64 seconds = std::llround((serial - std::floor(serial)) * 86400.0) % 86400;
        return Cell::ofText(QTime(0, 0).addSecs(int(seconds)).toString(u"HH:mm:ss"));
    }
    QDate date;
    QTime time;
    if (!dateFromSerial(serial, date1904, &date, &time))
        return Cell::ofNumber(serial);
    return kind == XlsDateCells::Kind::Date ? Cell::ofDate(date) : Cell::ofDateTime(date, time);
}

// The file FreeXL opens: the copy without date styles in memory when the date cells were found, else
// the file itself.
// Writes all of `bytes` to `fd`; false when the descriptor takes no more.
bool writeAll(int fd, const QByteArray &bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

class PlainCopy
{
public:
    explicit PlainCopy(const QString &path) : m_path(QFile::encodeName(path))
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return;
        m_dates = XlsDateCells::scan(file.readAll());
        if (!m_dates)
            return;
        const QByteArray &bytes = m_dates->plainFile();
        m_fd = ::memfd_create("workbook", 0);
        if (m_fd < 0 || !writeAll(m_fd, bytes)) {
            m_dates.reset();
            return;
        }
        m_path = "/proc/self/fd/" + QByteArray::number(m_fd);
    }
    ~PlainCopy()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    PlainCopy(const PlainCopy &) = delete;
    PlainCopy &operator=(const PlainCopy &) = delete;

    const char *path() const { return m_path.constData(); }
    const std::optional<XlsDateCells> &dates() const { return m_dates; }

private:
    QByteArray m_path;
    std::optional<XlsDateCells> m_dates;
    int m_fd = -1;
};

ReadResult readInThisProcess(const QString &path, const ReadLimits &limits)
{
    ReadResult result;
    const PlainCopy copy(path);
    Handle handle;
    int rc = freexl_open(copy.path(), handle.out());
    if (rc != FREEXL_OK) {
        result.error = freexlError(rc);
        return result;
    }
    unsigned int value = 0;
    if (freexl_get_info(handle.get(), FREEXL_BIFF_PASSWORD, &value) == FREEXL_OK &&
        value == FREEXL_BIFF_OBFUSCATED) {
        result.error = QStringLiteral("工作簿有密码保护，无法读取");
        return result;
    }
    if ((rc = freexl_select_active_worksheet(handle.get(), 0)) != FREEXL_OK) {
        result.error = freexlError(rc);
        return result;
    }
    unsigned int rows = 0;
    unsigned short columns = 0;
    if ((rc = freexl_worksheet_dimensions(handle.get(), &rows, &columns)) != FREEXL_OK) {
        result.error = freexlError(rc);
        return result;
    }
    const unsigned short readColumns = std::min<unsigned short>(columns, limits.maxColumns);
    for (unsigned int row = 0; row < rows; ++row) {
        for (unsigned short column = 0; column < readColumns; ++column) {
            FreeXL_CellValue v;
            if (freexl_get_cell_value(handle.get(), row, column, &v) != FREEXL_OK)
                continue;
            Cell cell;
            switch (v.type) {
            case FREEXL_CELL_INT:
            case FREEXL_CELL_DOUBLE: {
                const double number =
                    v.type == FREEXL_CELL_INT ? double(v.value.int_value) : v.value.double_value;
                const auto kind = copy.dates() ? copy.dates()->kindAt(row, column) : std::nullopt;
                cell = kind ? dateCell(*kind, number, copy.dates()->date1904()) : Cell::ofNumber(number);
                break;
            }
            case FREEXL_CELL_TEXT:
            case FREEXL_CELL_SST_TEXT:
                cell = Cell::ofText(QString::fromUtf8(v.value.text_value ? v.value.text_value : ""));
                if (cell.text.size() > limits.maxCellChars) {
                    result.error = QStringLiteral("第 %1 行第 %2 列的文本太长：%3 个字符，最多 %4 个")
                                       .arg(row + 1)
                                       .arg(column + 1)
                                       .arg(cell.text.size())
                                       .arg(limits.maxCellChars);
                    return result;
                }
                break;
            case FREEXL_CELL_DATE:
            case FREEXL_CELL_DATETIME:
            case FREEXL_CELL_TIME:
                cell = dateCell(v.type, v.value.text_value ? v.value.text_value : "");
                break;
            default:
                continue;
            }
            if (int(row) >= limits.maxRows) {
                result.error = QStringLiteral("行数太多：最多 %1 行").arg(limits.maxRows);
                return result;
            }
            result.sheet.setCell(int(row), column, std::move(cell));
        }
    }
    return result;
}

QByteArray serialized(const ReadResult &result)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out << result.error;
    for (int row = 0; row < result.sheet.rowCount(); ++row) {
        for (int column = 0; column < result.sheet.columnCount(row); ++column) {
            const Cell &c = result.sheet.cell(row, column);
            if (c.isEmpty())
                continue;
            out << qint32(row) << qint32(column) << quint8(c.kind) << c.text << c.number
                << c.date.toJulianDay() << qint32(c.time.isValid() ? c.time.msecsSinceStartOfDay() : 0)
                << c.hasTime;
        }
    }
    out << qint32(-1);
    return bytes;
}

std::optional<ReadResult> deserialized(const QByteArray &bytes, const ReadLimits &limits)
{
    ReadResult result;
    QDataStream in(bytes);
    in >> result.error;
    for (;;) {
        qint32 row = 0, column = 0, msecs = 0;
        quint8 kind = 0;
        Cell c;
        qint64 julianDay = 0;
        in >> row;
        if (in.status() != QDataStream::Ok)
            return std::nullopt;
        if (row < 0)
            break;
        in >> column >> kind >> c.text >> c.number >> julianDay >> msecs >> c.hasTime;
        if (in.status() != QDataStream::Ok || row >= limits.maxRows || column < 0 ||
            column >= limits.maxColumns || kind > quint8(Cell::Kind::Error))
            return std::nullopt;
        c.kind = Cell::Kind(kind);
        c.date = QDate::fromJulianDay(julianDay);
        c.time = QTime::fromMSecsSinceStartOfDay(msecs);
        result.sheet.setCell(row, column, std::move(c));
    }
    return result;
}

} // namespace

ReadResult readXls(const QString &path, const ReadLimits &limits)
{
    if (const QString refusal = workbookFileRefusal(path, limits); !refusal.isEmpty())
        return {{}, refusal};

    int fds[2];
    if (::pipe(fds) != 0)
        return {{}, QStringLiteral("无法读取文件：%1").arg(QString::fromLocal8Bit(strerror(errno)))};
    const pid_t child = ::fork();
    if (child < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        return {{}, QStringLiteral("无法读取文件：%1").arg(QString::fromLocal8Bit(strerror(errno)))};
    }
    if (child == 0) {
        ::close(fds[0]);
        writeAll(fds[1], serialized(readInThisProcess(path, limits)));
        ::_exit(0);
    }
    ::close(fds[1]);

    // The sheet cannot be larger than what the limits let the child hold.
    const qint64 maxBytes = 1024ll * 1024 * 1024;
    QByteArray bytes;
    bool timedOut = false, tooLarge = false;
    const QDeadlineTimer deadline(qint64(limits.maxSeconds) * 1000);
    for (;;) {
        pollfd p{fds[0], POLLIN, 0};
        const int ready = ::poll(&p, 1, int(std::min<qint64>(deadline.remainingTime(), 1000)));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready == 0) {
            if (deadline.hasExpired()) {
                timedOut = true;
                break;
            }
            continue;
        }
        char buffer[65536];
        const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        bytes.append(buffer, n);
        if (bytes.size() > maxBytes) {
            tooLarge = true;
            break;
        }
    }
    ::close(fds[0]);
    if (timedOut || tooLarge)
        ::kill(child, SIGKILL);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (timedOut)
        return {{}, QStringLiteral("读取文件超时（%1 秒）").arg(limits.maxSeconds)};
    if (tooLarge || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return {{}, QStringLiteral("文件已损坏或不是 Excel 97-2003 工作簿")};
    if (auto result = deserialized(bytes, limits))
        return *result;
    return {{}, QStringLiteral("文件已损坏或不是 Excel 97-2003 工作簿")};
}

} // namespace qlkb::workbook
