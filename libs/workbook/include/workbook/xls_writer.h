#pragma once
// Writes one worksheet as an Excel 97-2003 workbook (.xls): BIFF8 records in an OLE2 compound file.
// Numbers are number cells, dates date cells with a date format, booleans boolean cells, text goes
// into the shared string table as UTF-16, so any script survives.

#include <QByteArray>
#include <QString>
#include <QVariant>

namespace qlkb::workbook {

class XlsWriter
{
public:
    // The format's own bounds.
    static constexpr int kMaxRows = 65536;
    static constexpr int kMaxColumns = 256;
    static constexpr int kMaxCellChars = 32767;

    explicit XlsWriter(QString sheetName = QStringLiteral("Sheet1"));

    // Appends a row. Values by kind: null or invalid: an empty cell; bool: a boolean; any integer or
    // floating type: a number (integers beyond 2^53, which a number cell cannot hold exactly, as text);
    // QDate: a date; QDateTime: a date, with its time of day unless that is midnight; QString and every
    // other kind: text (an empty text: an empty cell). False (with error()) when the row passes a bound of
    // the format.
    bool addRow(const QVariantList &values);

    // The workbook's bytes, and the same written to a file (replaced whole). False with error().
    QByteArray toBytes() const;
    bool save(const QString &path);

    const QString &error() const { return m_error; }

private:
    enum CellKind : quint8 { Number, Date, DateTime, Boolean, Text };
    struct CellRecord
    {
        quint16 column;
        CellKind kind;
        double number; // Number, Date, DateTime, Boolean; Text: the string's index
    };

    QByteArray globals(quint32 sheetOffset) const;
    QByteArray worksheet() const;

    QString m_sheetName;
    QList<QList<CellRecord>> m_rows;
    QStringList m_strings;
    QHash<QString, quint32> m_stringIndex;
    quint32 m_stringUses = 0;
    int m_columns = 0;
    QString m_error;
};

// The compound file (OLE2, version 3, 512-byte sectors) holding `stream` under `streamName`.
QByteArray compoundFile(const QString &streamName, QByteArray stream);

} // namespace qlkb::workbook
