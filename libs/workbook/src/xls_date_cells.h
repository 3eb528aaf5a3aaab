#pragma once
// Date cells of an .xls found ahead of FreeXL. FreeXL turns every date cell into text by counting its
// days one by one from 1900, which makes a sheet of many dates slow to open. XlsDateCells reads the
// workbook's cell styles and the first worksheet's number cells itself, notes which cells show a date or
// time, and gives a copy of the file whose date styles are plain numbers: FreeXL then hands those cells
// over as numbers, and the reader turns the serial numbers into dates itself.

#include <QByteArray>
#include <QHash>

#include <optional>

namespace qlkb::workbook {

class XlsDateCells
{
public:
    enum class Kind : quint8 { Date, DateTime, Time };

    // Nothing when the file is not laid out as expected (not BIFF8, its workbook stream in the compound
    // file's small-stream area, its first sheet no worksheet, any record or chain out of bounds): the
    // file is then read as it is.
    static std::optional<XlsDateCells> scan(QByteArray file);

    // The kind of date the cell at `row`, `column` (both from 0) shows, if it is a number shown as a date.
    std::optional<Kind> kindAt(quint32 row, quint32 column) const;
    bool date1904() const { return m_date1904; }
    // The file with the formats of its date styles set to "General".
    const QByteArray &plainFile() const { return m_plainFile; }

    // The kind of date a number format shows (built-in `index`, or the format's `code` when the workbook
    // defines it), if any.
    static std::optional<Kind> kindOfFormat(quint16 index, const QString *code);

private:
    QHash<quint32, Kind> m_cells; // row << 8 | column
    bool m_date1904 = false;
    QByteArray m_plainFile;
};

} // namespace qlkb::workbook
