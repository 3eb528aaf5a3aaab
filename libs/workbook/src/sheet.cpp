/*
 * Holds the cell model, a sheet of cells, day-serial conversions and the choice of reader for a
 * workbook file. Each of* factory sets a kind and one value field, and toText renders the cell
 * back as text. Sheet grows its rows on demand and answers any read outside them with one shared
 * empty cell. dateFromSerial and serialFromDate convert between spreadsheet day serials and
 * QDate/QTime. readWorkbook looks at the file's first bytes and hands the path to readXls or
 * readXlsx.
 */
#include "workbook/sheet.h"
#include "workbook_file.h"

#include <QFile>
#include <QFileInfo>

#include <cmath>

namespace qlkb::workbook {

Cell Cell::ofText(QString text)
{
    Cell c;
    c.kind = Kind::Text;
    c.text = std::move(text);
    return c;
}

Cell Cell::ofNumber(double number)
{
    Cell c;
    c.kind = Kind::Number;
    c.number = number;
    return c;
}

Cell Cell::ofBoolean(bool value)
{
    Cell c;
    c.kind = Kind::Boolean;
    // A Boolean keeps its value in number as 1 or 0, and toText treats any nonzero value as True.
    c.number = value ? 1 : 0;
    return c;
}

Cell Cell::ofDate(QDate date)
{
    Cell c;
    c.kind = Kind::DateTime;
    c.date = date;
    return c;
}

Cell Cell::ofDateTime(QDate date, QTime time)
{
    // hasTime is what tells a time of 00:00:00 apart from a cell with no time of day.
    Cell c = ofDate(date);
    c.time = time;
    c.hasTime = true;
    return c;
}

Cell Cell::ofError(QString text)
{
    Cell c;
    c.kind = Kind::Error;
    c.text = std::move(text);
    return c;
}

QString Cell::toText() const
{
    switch (kind) {
    case Kind::Empty:
        return {};
    case Kind::Text:
    case Kind::Error:
        return text;
    case Kind::Boolean:
        return number != 0 ? QStringLiteral("True") : QStringLiteral("False");
    case Kind::DateTime:
        return hasTime ? date.toString(u"yyyy-MM-dd") + u' ' + time.toString(u"HH:mm:ss")
                       : date.toString(u"yyyy-MM-dd");
    case Kind::Number:
        // Whole values below 1e15 in magnitude print through qint64 without a fraction, so 42.0
        // gives "42". The bound keeps the cast within qint64. Other values take the shortest form
        // that reads back to the same double, so 0.1 gives "0.1".
        if (std::isfinite(number) && number == std::trunc(number) && std::fabs(number) < 1e15)
            return QString::number(qint64(number));
        return QString::number(number, 'f', QLocale::FloatingPointShortest);
    }
    return {};
}

const Cell &Sheet::cell(int row, int column) const
{
    // A function-local static lets the method return a reference that stays valid for any
    // coordinates, including negative ones.
    static const Cell empty;
    if (row < 0 || row >= m_rows.size())
        return empty;
    const QList<Cell> &cells = m_rows[row];
    if (column < 0 || column >= cells.size())
        return empty;
    return cells[column];
}

void Sheet::setCell(int row, int column, Cell cell)
{
    // Negative coordinates are ignored. Rows grow independently, so on an empty sheet setCell(2,
    // 5, ...) makes three rows, and only row 2 gets six cells.
    if (row < 0 || column < 0)
        return;
    if (m_rows.size() <= row)
        m_rows.resize(row + 1);
    QList<Cell> &cells = m_rows[row];
    if (cells.size() <= column)
        cells.resize(column + 1);
    cells[column] = std::move(cell);
}

namespace {
const QDate kDay0_1900(1899, 12, 30); // serial 61 is 1900-03-01 counted from here
const QDate kDay0_1904(1904, 1, 1);
constexpr double kLastSerial = 2958465.99999; // 9999-12-31 23:59:59 in the 1900 system
} // namespace

bool dateFromSerial(double serial, bool date1904, QDate *date, QTime *time)
{
    if (!std::isfinite(serial) || serial < 0 || serial > kLastSerial)
        return false;
    // Rounds to whole seconds before splitting into days. For example, 1.5 gives 129600 seconds,
    // which is day 1 at 43200 seconds, 12:00:00. A fraction within half a second of midnight rolls
    // into the next day.
    qint64 seconds = std::llround(serial * 86400.0);
    qint64 days = seconds / 86400;
    seconds %= 86400;
    QDate day;
    if (date1904) {
        day = kDay0_1904.addDays(days);
    } else if (days >= 61) {
        day = kDay0_1900.addDays(days);
    } else if (days == 60) {
        return false; // 1900-02-29, a day the 1900 date system counts but the calendar has not
    } else if (days >= 1) {
        // Serials 1 to 59 are one day behind the later count. Serial 1 counts 2 days from
        // 1899-12-30, which is 1900-01-01.
        day = kDay0_1900.addDays(days + 1);
    } else {
        return false; // serial 0 is the day before 1900-01-01: no date
    }
    // kLastSerial bounds the 1900 system. In the 1904 system the same serial can pass the year
    // 9999, and it is refused here.
    if (!day.isValid() || day.year() > 9999)
        return false;
    *date = day;
    *time = QTime(0, 0).addSecs(int(seconds));
    return true;
}

double serialFromDate(QDate date, QTime time)
{
    // This is the inverse of the 1900 branch of dateFromSerial. 1900-01-01 is 2 days after day 0,
    // minus 1 gives serial 1. An invalid time counts as midnight, and milliseconds are dropped.
    qint64 days = kDay0_1900.daysTo(date);
    if (days < 61)
        days -= 1; // before 1900-03-01 the 1900 system is one day behind
    const int seconds = time.isValid() ? time.msecsSinceStartOfDay() / 1000 : 0;
    return double(days) + double(seconds) / 86400.0;
}

QString workbookFileRefusal(const QString &path, const ReadLimits &limits)
{
    // isFile is false for a directory as well as for a missing path.
    const QFileInfo info(path);
    if (!info.isFile())
        return QStringLiteral("文件不存在：%1").arg(path);
    if (info.size() > limits.maxFileBytes)
        return QStringLiteral("文件太大：%1 字节，最多 %2 字节").arg(info.size()).arg(limits.maxFileBytes);
    return {};
}

ReadResult readWorkbook(const QString &path, const ReadLimits &limits)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {{}, QStringLiteral("无法打开文件 %1：%2").arg(path, file.errorString())};
    // Only 8 bytes are read to choose the reader. The 8-byte signature is the one
    // CompoundFile::open also requires. The chosen reader opens the path again itself.
    const QByteArray head = file.read(8);
    if (head.startsWith("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"))
        return readXls(path, limits);
    if (head.startsWith("PK"))
        return readXlsx(path, limits);
    return {{}, QStringLiteral("不是 Excel 工作簿（.xls 或 .xlsx）：%1").arg(path)};
}

} // namespace qlkb::workbook
