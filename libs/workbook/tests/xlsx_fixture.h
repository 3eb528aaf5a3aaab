/*
 * writeXlsx turns each row into <row> and <c> elements and gathers every text cell into a
 * shared-string list, whose index that cell stores. xlsxParts wraps that sheet data and the list
 * in fixed package parts. writeZip then stores each part as one entry of a new zip. The fixed
 * styles part supplies the date and number formats that cells select through their s attribute.
 */
#pragma once
// Makes .xlsx files for tests: any parts in a zip, or a plain workbook of one sheet from rows of values.
#include "workbook/sheet.h"

#include <QDateTime>
#include <QMap>
#include <QStringList>
#include <QVariant>

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>

namespace qlkb::test {

// Returns false at the first part that cannot be opened or fully written, without closing the
// archive. Success also needs QuaZip to report no error after close. Entries are written in the
// map's key order.
inline bool writeZip(const QString &path, const QMap<QString, QByteArray> &parts)
{
    QuaZip zip(path);
    if (!zip.open(QuaZip::mdCreate))
        return false;
    for (auto it = parts.cbegin(); it != parts.cend(); ++it) {
        QuaZipFile file(&zip);
        if (!file.open(QIODevice::WriteOnly, QuaZipNewInfo(it.key())) ||
            file.write(it.value()) != it.value().size())
            return false;
        file.close();
    }
    zip.close();
    return zip.getZipError() == 0;
}

inline QString columnName(int column)
{
    QString name;
    // Bijective base 26 from a 0-based column. Column 27 starts with c=28, giving letter (27 % 26)
    // = 1, 'B'; then c = 27 / 26 = 1 gives 'A', so the name is "AB". Column 0 gives "A" and 25
    // gives "Z".
    for (int c = column + 1; c > 0; c = (c - 1) / 26)
        name.prepend(QChar(u'A' + (c - 1) % 26));
    return name;
}

inline QByteArray xmlEscaped(const QString &text)
{
    // toHtmlEscaped replaces &, <, > and double quotes, which is enough for text inside a <t>
    // element.
    return text.toHtmlEscaped().toUtf8();
}

// The parts of a workbook of one sheet; `sheetData` is the content of <sheetData>. Style 1 is a built-in
// date format (14), style 2 a custom date-and-time format, style 3 a custom number format.
inline QMap<QString, QByteArray> xlsxParts(const QByteArray &sheetData, const QStringList &sharedStrings = {},
                                           bool date1904 = false)
{
    QMap<QString, QByteArray> parts;
    parts["[Content_Types].xml"] =
        R"(<?xml version="1.0" encoding="UTF-8"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"/>)";
    parts["_rels/.rels"] =
        R"(<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/></Relationships>)";
    parts["xl/workbook.xml"] =
        QByteArray(
            R"(<?xml version="1.0" encoding="UTF-8"?><workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">)") +
        (date1904 ? R"(<workbookPr date1904="1"/>)" : "") +
        R"(<sheets><sheet name="订单" sheetId="1" r:id="rId1"/></sheets></workbook>)";
    parts["xl/_rels/workbook.xml.rels"] =
        R"(<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet1.xml"/><Relationship Id="rId2" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings" Target="sharedStrings.xml"/><Relationship Id="rId3" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles" Target="styles.xml"/></Relationships>)";
    parts["xl/styles.xml"] =
        R"(<?xml version="1.0" encoding="UTF-8"?><styleSheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><numFmts count="2"><numFmt numFmtId="164" formatCode="yyyy/m/d\ h:mm:ss"/><numFmt numFmtId="165" formatCode="#,##0.00&quot;元&quot;"/></numFmts><cellStyleXfs count="1"><xf numFmtId="0"/></cellStyleXfs><cellXfs count="4"><xf numFmtId="0" xfId="0"/><xf numFmtId="14" xfId="0" applyNumberFormat="1"/><xf numFmtId="164" xfId="0" applyNumberFormat="1"/><xf numFmtId="165" xfId="0" applyNumberFormat="1"/></cellXfs></styleSheet>)";
    QByteArray sst =
        R"(<?xml version="1.0" encoding="UTF-8"?><sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">)";
    // Each string becomes one <si> in list order, so its position in sharedStrings is the index
    // that a t="s" cell holds in <v>. xml:space="preserve" keeps leading and trailing blanks.
    for (const QString &s : sharedStrings)
        sst += "<si><t xml:space=\"preserve\">" + xmlEscaped(s) + "</t></si>";
    parts["xl/sharedStrings.xml"] = sst + "</sst>";
    parts["xl/worksheets/sheet1.xml"] =
        R"(<?xml version="1.0" encoding="UTF-8"?><worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>)" +
        sheetData + "</sheetData></worksheet>";
    return parts;
}

// A workbook of one sheet with `rows`: text as shared strings, numbers, booleans, QDate and QDateTime as
// serial numbers with date styles; null values leave their cell out.
inline bool writeXlsx(const QString &path, const QList<QVariantList> &rows)
{
    QStringList strings;
    QByteArray data;
    for (qsizetype r = 0; r < rows.size(); ++r) {
        // Row numbers are 1-based: rows[0] becomes row 1.
        data += "<row r=\"" + QByteArray::number(r + 1) + "\">";
        for (qsizetype c = 0; c < rows[r].size(); ++c) {
            const QVariant &v = rows[r][c];
            // Skipping a null leaves later references correct, because each reference comes from
            // the column index, not from a count of written cells.
            if (v.isNull())
                continue;
            // For example, r=0 and c=2 give "C1".
            const QByteArray ref = (columnName(int(c)) + QString::number(r + 1)).toLatin1();
            switch (v.typeId()) {
            case QMetaType::Bool:
                data += "<c r=\"" + ref + "\" t=\"b\"><v>" + (v.toBool() ? "1" : "0") + "</v></c>";
                break;
            case QMetaType::Int:
            case QMetaType::LongLong:
            case QMetaType::Double:
                // 17 significant digits let every double read back to the same value.
                data += "<c r=\"" + ref + "\"><v>" + QByteArray::number(v.toDouble(), 'g', 17) + "</v></c>";
                break;
            case QMetaType::QDate:
                // A date alone is written as the serial at midnight; style 1 gives it the built-in
                // date format.
                data += "<c r=\"" + ref + "\" s=\"1\"><v>" +
                        QByteArray::number(workbook::serialFromDate(v.toDate(), QTime(0, 0)), 'g', 17) +
                        "</v></c>";
                break;
            case QMetaType::QDateTime:
                // Date and time together use style 2, the custom date-and-time format.
                data += "<c r=\"" + ref + "\" s=\"2\"><v>" +
                        QByteArray::number(
                            workbook::serialFromDate(v.toDateTime().date(), v.toDateTime().time()), 'g', 17) +
                        "</v></c>";
                break;
            default:
                // Every other type, QString included, is stored as text through toString(). The
                // index is taken before the append, so the first string gets 0.
                data += "<c r=\"" + ref + "\" t=\"s\"><v>" + QByteArray::number(strings.size()) + "</v></c>";
                strings << v.toString();
                break;
            }
        }
        data += "</row>";
    }
    // No date1904 flag is passed, so the workbook uses the default date base.
    return writeZip(path, xlsxParts(data, strings));
}

} // namespace qlkb::test
