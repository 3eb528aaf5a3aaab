#pragma once
// One worksheet as the readers give it: cells by row and column (both from 0), values kept with their
// kind, as a spreadsheet program shows them.

#include <QDate>
#include <QList>
#include <QString>
#include <QTime>

namespace qlkb::workbook {

struct Cell
{
    enum class Kind { Empty, Text, Number, DateTime, Boolean, Error };

    Kind kind = Kind::Empty;
    QString text;      // Text; Error: the error as the sheet shows it ("#DIV/0!")
    double number = 0; // Number; Boolean: 1 or 0
    QDate date;        // DateTime
    QTime time;        // DateTime, when hasTime
    bool hasTime = false;

    static Cell ofText(QString text);
    static Cell ofNumber(double number);
    static Cell ofBoolean(bool value);
    static Cell ofDate(QDate date);
    static Cell ofDateTime(QDate date, QTime time);
    static Cell ofError(QString text);

    bool isEmpty() const { return kind == Kind::Empty; }
    // The value as text: numbers in their shortest exact form without exponent for ordinary magnitudes
    // ("12", "0.5"), dates "YYYY-MM-DD" or "YYYY-MM-DD HH:MM:SS", booleans "True" / "False".
    QString toText() const;
};

// Cells of one sheet. Rows and columns beyond those stored are empty.
class Sheet
{
public:
    int rowCount() const { return int(m_rows.size()); }
    // Columns stored in `row` (cells beyond are empty).
    int columnCount(int row) const { return row >= 0 && row < m_rows.size() ? int(m_rows[row].size()) : 0; }
    const Cell &cell(int row, int column) const;
    void setCell(int row, int column, Cell cell);

private:
    QList<QList<Cell>> m_rows;
};

// Bounds on what a reader takes from outside. A workbook beyond them is refused with an error naming the
// bound; nothing larger is ever held in memory.
struct ReadLimits
{
    qint64 maxFileBytes = 64ll * 1024 * 1024;
    int maxRows = 65536;                      // a value below this row (counted from 1) is refused
    int maxColumns = 256;                     // cells right of this column are not read
    int maxCellChars = 32767;                 // the longest text a spreadsheet cell holds
    qint64 maxXmlBytes = 256ll * 1024 * 1024; // .xlsx: all parts read, uncompressed
    int maxSeconds = 60;                      // .xls: the longest the reading may take
    // .xls: the address space of the reading program. FreeXL holds every text of the workbook and a slot
    // of 16 bytes for every cell of the sheet's stated size (65536 x 256 at most): a 64 MB workbook of
    // distinct texts stating the most columns reads within 640 MB and not within 512 MB.
    qint64 maxXlsMemoryBytes = 1024ll * 1024 * 1024;
    // .xls: the cells as the reading program sends them; about what the sheet then takes here.
    qint64 maxXlsAnswerBytes = 256ll * 1024 * 1024;
};

struct ReadResult
{
    Sheet sheet;
    QString error; // empty on success
    bool ok() const { return error.isEmpty(); }
};

// The reading program of .xls files: xls-reader in the folder of this process's program file.
QString xlsReaderProgram();
// The first worksheet of an Excel 97-2003 workbook (.xls), read with FreeXL by the reading program
// `program`, a process of its own: a file that makes FreeXL fail in any way, a crash, a hang (limit:
// ReadLimits::maxSeconds) or too much memory (maxXlsMemoryBytes) included, gives an error and leaves
// this process as it was.
ReadResult readXls(const QString &path, const ReadLimits &limits = {},
                   const QString &program = xlsReaderProgram());
// The active worksheet of an Office Open XML workbook (.xlsx).
ReadResult readXlsx(const QString &path, const ReadLimits &limits = {});
// Either of the two, told apart by the file's first bytes (not by its name).
ReadResult readWorkbook(const QString &path, const ReadLimits &limits = {});

// Date and serial number of the 1900 date system (1904 when date1904): the day count from the system's
// day 0 with the time as fraction. False for a serial that names no day (negative, the 1900 system's
// 29 February 1900, beyond 9999-12-31).
bool dateFromSerial(double serial, bool date1904, QDate *date, QTime *time);
double serialFromDate(QDate date, QTime time);

} // namespace qlkb::workbook
