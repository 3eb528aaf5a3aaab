#include "freexl_sheet.h"

#include "workbook/sheet.h"
#include "xls_answer.h"
#include "xls_date_cells.h"

#include <QFile>

#include <freexl.h>

#include <cerrno>
#include <cmath>
#include <optional>
#include <sys/mman.h>
#include <unistd.h>

namespace qlkb::workbook {

namespace {

QString freexlError(int code)
{
    switch (code) {
    case FREEXL_FILE_NOT_FOUND:
        return QStringLiteral("文件不存在");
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

void send(XlsAnswerWriter &answer, quint32 row, quint16 column, const Cell &cell)
{
    switch (cell.kind) {
    case Cell::Kind::Text:
        answer.text(row, column, cell.text.toUtf8());
        break;
    case Cell::Kind::DateTime:
        answer.dateTime(row, column, cell);
        break;
    default:
        answer.number(row, column, cell.number);
        break;
    }
}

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

// The file FreeXL opens: the copy without date styles in memory when the date cells were found, else
// the file itself.
class PlainCopy
{
public:
    explicit PlainCopy(const QByteArray &path) : m_path(path)
    {
        QFile file(QFile::decodeName(path));
        if (!file.open(QIODevice::ReadOnly))
            return;
        m_dates = XlsDateCells::scan(file.readAll());
        if (!m_dates)
            return;
        m_fd = ::memfd_create("workbook", 0);
        if (m_fd < 0 || !writeAll(m_fd, m_dates->plainFile())) {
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

} // namespace

void sendFirstSheet(const QByteArray &path, int maxColumns, const QByteArray &memoryLimitMessage,
                    XlsAnswerWriter &answer)
{
    const PlainCopy copy(path);
    Handle handle;
    // FreeXL reports a failed allocation under other codes, or not at all (an open whose cell table
    // could not be had succeeds, and the sheet is then said to have no handle); the allocation's errno,
    // left as it was since the open, tells it apart.
    const auto failed = [&](int code) {
        answer.fail(code == FREEXL_INSUFFICIENT_MEMORY || errno == ENOMEM ? memoryLimitMessage
                                                                          : freexlError(code).toUtf8());
    };
    errno = 0;
    int rc = freexl_open(copy.path(), handle.out());
    if (rc != FREEXL_OK)
        return failed(rc);
    unsigned int value = 0;
    if (freexl_get_info(handle.get(), FREEXL_BIFF_PASSWORD, &value) == FREEXL_OK &&
        value == FREEXL_BIFF_OBFUSCATED)
        return answer.fail(QStringLiteral("工作簿有密码保护，无法读取").toUtf8());
    if ((rc = freexl_select_active_worksheet(handle.get(), 0)) != FREEXL_OK)
        return failed(rc);
    unsigned int rows = 0;
    unsigned short columns = 0;
    if ((rc = freexl_worksheet_dimensions(handle.get(), &rows, &columns)) != FREEXL_OK)
        return failed(rc);
    if (errno == ENOMEM)
        return answer.fail(memoryLimitMessage);
    const unsigned short readColumns = std::min<int>(columns, maxColumns);
    for (unsigned int row = 0; row < rows; ++row) {
        for (unsigned short column = 0; column < readColumns; ++column) {
            FreeXL_CellValue v;
            if (freexl_get_cell_value(handle.get(), row, column, &v) != FREEXL_OK)
                continue;
            switch (v.type) {
            case FREEXL_CELL_INT:
            case FREEXL_CELL_DOUBLE: {
                const double number =
                    v.type == FREEXL_CELL_INT ? double(v.value.int_value) : v.value.double_value;
                const auto kind = copy.dates() ? copy.dates()->kindAt(row, column) : std::nullopt;
                if (kind)
                    send(answer, row, column, dateCell(*kind, number, copy.dates()->date1904()));
                else
                    answer.number(row, column, number);
                break;
            }
            case FREEXL_CELL_TEXT:
            case FREEXL_CELL_SST_TEXT:
                answer.text(row, column, v.value.text_value ? v.value.text_value : "");
                break;
            case FREEXL_CELL_DATE:
            case FREEXL_CELL_DATETIME:
            case FREEXL_CELL_TIME:
                send(answer, row, column, dateCell(v.type, v.value.text_value ? v.value.text_value : ""));
                break;
            default:
                break;
            }
        }
    }
    answer.end();
}

} // namespace qlkb::workbook
