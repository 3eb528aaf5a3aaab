// .xlsx: a zip of XML parts (QuaZip), read with QXmlStreamReader. Every part is read through one byte
// budget (ReadLimits::maxXmlBytes), so a small file that unpacks to gigabytes is refused, not unpacked.
#include "workbook/sheet.h"
#include "workbook_file.h"

#include <QHash>
#include <QRegularExpression>
#include <QXmlStreamReader>

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>

#include <cmath>

namespace qlkb::workbook {

namespace {

// Reads the sheet of the active tab into a Sheet. read() runs four steps in order, and each later
// step needs the earlier ones. Workbook parts set the part paths, shared strings fill the table
// that type "s" cells index, and styles fill m_xfs for numberCell(). m_budget is shared by every
// part read, relationship parts included.
class XlsxReader
{
public:
    // Keeps a reference to limits, so the ReadLimits must outlive the reader, as it does inside
    // readXlsx().
    XlsxReader(const QString &path, const ReadLimits &limits) : m_zip(path), m_limits(limits) {}

    ReadResult read()
    {
        ReadResult result;
        if (!m_zip.open(QuaZip::mdUnzip)) {
            result.error = QStringLiteral("文件已损坏或不是 Excel 工作簿（.xlsx）");
            return result;
        }
        m_zip.setFileNameCodec("UTF-8");
        // Stops at the first failing step. When readSheet() fails part-way, result.sheet already
        // holds the cells read before the failure, alongside the error.
        if (!readWorkbookParts() || !readSharedStrings() || !readStyles() || !readSheet(result.sheet))
            result.error = m_error;
        m_zip.close();
        return result;
    }

private:
    // Keeps only the first error, so a later general message does not hide a specific one. It
    // always returns false, which allows "return fail(...)".
    bool fail(const QString &error)
    {
        if (m_error.isEmpty())
            m_error = error;
        return false;
    }

    // The part's bytes, or nothing (with m_error) when it is missing or passes the budget.
    std::optional<QByteArray> part(const QString &name, bool required)
    {
        // Part names are matched case-insensitively. A missing optional part returns nothing
        // without setting m_error; callers tell "missing" from "broken" by checking m_error.
        if (!m_zip.setCurrentFile(name, QuaZip::csInsensitive)) {
            if (required)
                fail(QStringLiteral("工作簿缺少 %1").arg(name));
            return std::nullopt;
        }
        QuaZipFile file(&m_zip);
        if (!file.open(QIODevice::ReadOnly)) {
            fail(QStringLiteral("无法读取工作簿的 %1").arg(name));
            return std::nullopt;
        }
        QByteArray data;
        char buffer[65536];
        for (;;) {
            const qint64 n = file.read(buffer, sizeof buffer);
            if (n < 0) {
                fail(QStringLiteral("工作簿的 %1 已损坏").arg(name));
                return std::nullopt;
            }
            if (n == 0)
                break;
            // The budget is charged per 64 KiB chunk, before the chunk is kept. A part that passes
            // the budget stops at the chunk that crosses it. For example, with a 100 MB budget, a
            // 1 MB workbook part leaves 99 MB for all later parts.
            m_budget -= n;
            if (m_budget < 0) {
                fail(QStringLiteral("工作簿解压后太大：最多 %1 字节").arg(m_limits.maxXmlBytes));
                return std::nullopt;
            }
            data.append(buffer, n);
        }
        // A zip error still pending after the data has been read marks the part as broken, even
        // though every read succeeded.
        if (file.getZipError() != UNZ_OK) {
            fail(QStringLiteral("工作簿的 %1 已损坏").arg(name));
            return std::nullopt;
        }
        return data;
    }

    // Resolves a relationship target against the folder of its owner part; a leading "/" means the
    // package root. For example, "xl/workbook.xml" with "worksheets/sheet1.xml" gives
    // "xl/worksheets/sheet1.xml". With "../docProps/a.xml", the folder "xl/" shrinks to "" and the
    // result is "docProps/a.xml".
    static QString resolve(const QString &base, const QString &target)
    {
        if (target.startsWith(u'/'))
            return target.mid(1);
        QString folder = base.left(base.lastIndexOf(u'/') + 1);
        QString t = target;
        while (t.startsWith(QStringLiteral("../"))) {
            t = t.mid(3);
            folder.chop(1);
            folder = folder.left(folder.lastIndexOf(u'/') + 1);
        }
        return folder + t;
    }

    // For example, "xl/workbook.xml" gives "xl/_rels/workbook.xml.rels". The package root "" gives
    // "_rels/.rels", because lastIndexOf returns -1.
    static QString relsOf(const QString &partName)
    {
        const int slash = partName.lastIndexOf(u'/');
        return partName.left(slash + 1) + QStringLiteral("_rels/") + partName.mid(slash + 1) +
               QStringLiteral(".rels");
    }

    // Id -> (type, target) of a relationship part.
    QHash<QString, std::pair<QString, QString>> relationships(const QString &owner)
    {
        QHash<QString, std::pair<QString, QString>> rels;
        // Relationship parts are optional: a missing one yields an empty map. A repeated Id keeps
        // the last entry.
        const auto data = part(relsOf(owner), false);
        if (!data)
            return rels;
        QXmlStreamReader xml(*data);
        while (!xml.atEnd()) {
            xml.readNext();
            if (xml.isStartElement() && xml.name() == u"Relationship") {
                const auto a = xml.attributes();
                rels.insert(a.value(QLatin1String("Id")).toString(),
                            {a.value(QLatin1String("Type")).toString(),
                             resolve(owner, a.value(QLatin1String("Target")).toString())});
            }
        }
        return rels;
    }

    bool readWorkbookParts()
    {
        // Used when the root relationships name no officeDocument. Relationship types are matched
        // by their ending only.
        m_workbookPart = QStringLiteral("xl/workbook.xml");
        for (const auto &[type, target] : relationships(QStringLiteral("")).values())
            if (type.endsWith(u"/officeDocument"))
                m_workbookPart = target;
        const auto rels = relationships(m_workbookPart);
        for (const auto &[type, target] : rels.values()) {
            if (type.endsWith(u"/sharedStrings"))
                m_sharedStringsPart = target;
            else if (type.endsWith(u"/styles"))
                m_stylesPart = target;
        }
        const auto data = part(m_workbookPart, true);
        if (!data)
            return false;
        QXmlStreamReader xml(*data);
        QStringList sheetIds;
        int activeTab = 0;
        while (!xml.atEnd()) {
            xml.readNext();
            if (!xml.isStartElement())
                continue;
            const auto a = xml.attributes();
            if (xml.name() == u"workbookPr") {
                const auto v = a.value(QLatin1String("date1904"));
                m_date1904 = v == u"1" || v == u"true";
            } else if (xml.name() == u"workbookView" && a.hasAttribute(QLatin1String("activeTab"))) {
                activeTab = a.value(QLatin1String("activeTab")).toInt();
            } else if (xml.name() == u"sheet") {
                // The sheet's id is taken from any attribute named "id" that has a namespace
                // prefix. A sheet without one adds an empty id, which the lookup below then fails
                // to find.
                QString id;
                for (const auto &attribute : a)
                    if (attribute.name() == u"id" && !attribute.prefix().isEmpty())
                        id = attribute.value().toString();
                sheetIds << id;
            }
        }
        if (xml.hasError())
            return fail(QStringLiteral("工作簿的 %1 已损坏：%2").arg(m_workbookPart, xml.errorString()));
        if (sheetIds.isEmpty())
            return fail(QStringLiteral("工作簿中没有工作表"));
        // An activeTab outside the sheet list falls back to the first sheet. For example,
        // activeTab 2 with two sheets reads sheet 0.
        const QString id = sheetIds.value(activeTab >= 0 && activeTab < sheetIds.size() ? activeTab : 0);
        const auto rel = rels.value(id);
        if (rel.second.isEmpty())
            return fail(QStringLiteral("工作簿中找不到工作表 %1").arg(id));
        m_sheetPart = rel.second;
        return true;
    }

    // The text of a shared or inline string: its <t> elements, without phonetic runs (<rPh>).
    QString stringItem(QXmlStreamReader &xml, const QStringView end)
    {
        // Concatenates every <t> under the item, including those inside rich-text runs. phonetic
        // counts open <rPh> elements, so <t> inside them is skipped. Reading stops at the end
        // element named end.
        QString text;
        int phonetic = 0;
        while (!xml.atEnd()) {
            xml.readNext();
            if (xml.isStartElement()) {
                if (xml.name() == u"rPh")
                    ++phonetic;
                else if (xml.name() == u"t" && phonetic == 0) {
                    text += xml.readElementText(QXmlStreamReader::IncludeChildElements);
                    // Checked after each piece, so an over-long item stops early. On failure it
                    // returns empty text with m_error set, and callers must check m_error.
                    if (text.size() > m_limits.maxCellChars) {
                        fail(QStringLiteral("单元格文本太长：最多 %1 个字符").arg(m_limits.maxCellChars));
                        return {};
                    }
                }
            } else if (xml.isEndElement()) {
                if (xml.name() == u"rPh")
                    --phonetic;
                else if (xml.name() == end)
                    break;
            }
        }
        return text;
    }

    bool readSharedStrings()
    {
        if (m_sharedStringsPart.isEmpty())
            m_sharedStringsPart = QStringLiteral("xl/sharedStrings.xml");
        const auto data = part(m_sharedStringsPart, false);
        // An error here means the part exists but could not be read or passed the budget. A
        // missing optional part leaves m_error empty and an empty table.
        if (!m_error.isEmpty())
            return false;
        if (!data)
            return true;
        QXmlStreamReader xml(*data);
        while (!xml.atEnd()) {
            xml.readNext();
            if (xml.isStartElement() && xml.name() == u"si") {
                // Each <si> adds one entry in document order, so its position is the index that
                // type "s" cells use.
                m_sharedStrings << stringItem(xml, u"si");
                if (!m_error.isEmpty())
                    return false;
            }
        }
        if (xml.hasError())
            return fail(QStringLiteral("工作簿的共享字符串已损坏：%1").arg(xml.errorString()));
        return true;
    }

    // Whether a number format shows a date or time: one of the built-in date formats, or a format code
    // with a date or time letter outside quoted text, brackets and escapes.
    static bool isDateFormat(int id, const QString &code)
    {
        // These id ranges count as dates whatever the code says. Other ids depend on their custom
        // code only.
        if ((id >= 14 && id <= 22) || (id >= 27 && id <= 36) || (id >= 45 && id <= 47) ||
            (id >= 50 && id <= 58))
            return true;
        if (code.isEmpty())
            return false;
        // Examples: "yyyy-mm-dd" is true at 'y'. "[Red]0.00" is false, because the bracket is
        // skipped. "\"Day\" 0" is false, because the quoted text is skipped. "0;[h]" is false at
        // ';'. "General" is false, since it has none of the letters y, m, d, h or s.
        for (qsizetype i = 0; i < code.size(); ++i) {
            const QChar c = code[i];
            if (c == u'"') {
                const qsizetype close = code.indexOf(u'"', i + 1);
                if (close < 0)
                    return false;
                i = close;
            } else if (c == u'[') {
                const qsizetype close = code.indexOf(u']', i + 1);
                if (close < 0)
                    return false;
                i = close;
            } else if (c == u'\\' || c == u'_' || c == u'*') {
                ++i;
            } else if (c == u';') {
                return false; // only the first section decides
            } else {
                switch (c.toLower().unicode()) {
                case u'y':
                case u'm':
                case u'd':
                case u'h':
                case u's':
                    return true;
                default:
                    break;
                }
            }
        }
        return false;
    }

    bool readStyles()
    {
        if (m_stylesPart.isEmpty())
            m_stylesPart = QStringLiteral("xl/styles.xml");
        const auto data = part(m_stylesPart, false);
        if (!m_error.isEmpty())
            return false;
        if (!data)
            return true;
        // customFormats maps ids to format codes. xfFormats lists the number format of each
        // cellXfs entry in order, since a cell's s attribute is an index into that list.
        QHash<int, QString> customFormats;
        QList<int> xfFormats;
        bool inCellXfs = false;
        QXmlStreamReader xml(*data);
        while (!xml.atEnd()) {
            xml.readNext();
            if (xml.isStartElement()) {
                const auto a = xml.attributes();
                if (xml.name() == u"numFmt")
                    customFormats.insert(a.value(QLatin1String("numFmtId")).toInt(),
                                         a.value(QLatin1String("formatCode")).toString());
                else if (xml.name() == u"cellXfs")
                    inCellXfs = true;
                else if (inCellXfs && xml.name() == u"xf")
                    xfFormats << a.value(QLatin1String("numFmtId")).toInt();
            } else if (xml.isEndElement() && xml.name() == u"cellXfs") {
                inCellXfs = false;
            }
        }
        if (xml.hasError())
            return fail(QStringLiteral("工作簿的样式已损坏：%1").arg(xml.errorString()));
        for (int id : std::as_const(xfFormats)) {
            const QString code = customFormats.value(id);
            const bool date = isDateFormat(id, code);
            // Quoted text and bracketed parts are removed before looking for a day part. For
            // example, "[h]:mm:ss" leaves ":mm:ss".
            const QString plain =
                QString(code).remove(QRegularExpression(QStringLiteral("\"[^\"]*\"|\\[[^\\]]*\\]")));
            // Built-ins 18-21 and 45-47 count as time-only. A custom code has a day part only when
            // 'y' or 'd' remains after the removal; 'm' is not counted, since it can mean minutes.
            // So "[h]:mm:ss" is time-only and "yyyy-mm-dd hh:mm" is not.
            const bool dayPart = date && (code.isEmpty() ? !(id >= 18 && id <= 21) && !(id >= 45 && id <= 47)
                                                         : plain.contains(u'y', Qt::CaseInsensitive) ||
                                                               plain.contains(u'd', Qt::CaseInsensitive));
            m_xfs.append({date, dayPart});
        }
        return true;
    }

    // "AB12" -> column 27 (0-based: 27), row 11; false when it is no cell reference.
    static bool parseReference(QStringView ref, int *row, int *column)
    {
        // Reads letters, then digits; both must be present. For "AB12", the column goes A = 1,
        // then 1 * 26 + 2 = 28, giving 27 zero-based, and the row is 11. The checks at 100000 and
        // 100000000 stop overflow and reject huge references.
        qint64 c = 0, r = 0;
        qsizetype i = 0;
        for (; i < ref.size() && ref[i].isLetter(); ++i) {
            const char16_t u = ref[i].toUpper().unicode();
            // isLetter() accepts letters of any script, so this range check rejects everything but
            // A-Z.
            if (u < u'A' || u > u'Z' || c > 100000)
                return false;
            c = c * 26 + (u - u'A' + 1);
        }
        if (i == 0 || i == ref.size())
            return false;
        for (; i < ref.size(); ++i) {
            if (!ref[i].isDigit() || r > 100000000)
                return false;
            r = r * 10 + ref[i].digitValue();
        }
        if (r < 1)
            return false;
        *row = int(r - 1);
        *column = int(c - 1);
        return true;
    }

    Cell numberCell(double number, int style) const
    {
        // Out-of-range style indexes and non-date formats keep the plain number.
        if (style < 0 || style >= m_xfs.size() || !m_xfs[style].date)
            return Cell::ofNumber(number);
        // Time-only formats with a value in [0, 1) become text. For example, 0.75 is 64800 s,
        // giving "18:00:00". A value just below 1 rounds to 86400 s, and % 86400 wraps it to
        // "00:00:00".
        if (!m_xfs[style].dayPart && number >= 0 && number < 1) {
            const QTime t = QTime(0, 0).addSecs(int(std::llround(number * 86400.0)) % 86400);
            return Cell::ofText(t.toString(u"HH:mm:ss"));
        }
        QDate date;
        QTime time;
        if (!dateFromSerial(number, m_date1904, &date, &time))
            return Cell::ofNumber(number);
        // A serial at exactly midnight becomes a date-only cell.
        return time == QTime(0, 0) ? Cell::ofDate(date) : Cell::ofDateTime(date, time);
    }

    static Cell isoDateCell(const QString &text)
    {
        // Tries a full ISO date-time first, then a plain ISO date. Anything else is kept as text.
        QDateTime dt = QDateTime::fromString(text, Qt::ISODate);
        if (dt.isValid())
            return dt.time() == QTime(0, 0) ? Cell::ofDate(dt.date())
                                            : Cell::ofDateTime(dt.date(), dt.time());
        const QDate d = QDate::fromString(text, Qt::ISODate);
        return d.isValid() ? Cell::ofDate(d) : Cell::ofText(text);
    }

    bool readSheet(Sheet &sheet)
    {
        const auto data = part(m_sheetPart, true);
        if (!data)
            return false;
        QXmlStreamReader xml(*data);
        int rowIndex = -1;
        while (!xml.atEnd()) {
            xml.readNext();
            if (!xml.isStartElement())
                continue;
            if (xml.name() == u"row") {
                const auto r = xml.attributes().value(QLatin1String("r"));
                bool ok = false;
                const int n = r.toInt(&ok);
                // A row without a valid r attribute follows the previous row. m_columnIndex is
                // reset, so cells without references count from column 0 again.
                rowIndex = ok && n >= 1 ? n - 1 : rowIndex + 1;
                m_columnIndex = -1;
            } else if (xml.name() == u"c") {
                // rowIndex is still -1 for a <c> seen before any <row>, so such cells go to row 0.
                if (!readCell(xml, sheet, std::max(rowIndex, 0)))
                    return false;
            }
        }
        if (xml.hasError())
            return fail(QStringLiteral("工作表已损坏：%1").arg(xml.errorString()));
        return true;
    }

    bool readCell(QXmlStreamReader &xml, Sheet &sheet, int rowIndex)
    {
        const auto a = xml.attributes();
        // Without an r attribute, the cell goes one column after the previous cell in the same
        // row.
        int row = rowIndex, column = m_columnIndex + 1;
        if (a.hasAttribute(QLatin1String("r")) && !parseReference(a.value(QLatin1String("r")), &row, &column))
            return fail(
                QStringLiteral("工作表已损坏：单元格引用 %1").arg(a.value(QLatin1String("r")).toString()));
        m_columnIndex = column;
        const QString type = a.value(QLatin1String("t")).toString();
        const int style = a.hasAttribute(QLatin1String("s")) ? a.value(QLatin1String("s")).toInt() : 0;
        QString value;
        bool hasValue = false, hasFormula = false, hasInline = false;
        QString inlineText;
        // Reads the whole element up to </c> before any check below, so a cell that is skipped
        // still leaves the reader past its end.
        while (!xml.atEnd()) {
            xml.readNext();
            if (xml.isEndElement() && xml.name() == u"c")
                break;
            if (!xml.isStartElement())
                continue;
            if (xml.name() == u"v") {
                value = xml.readElementText();
                hasValue = true;
            } else if (xml.name() == u"f") {
                hasFormula = true;
                xml.skipCurrentElement();
            } else if (xml.name() == u"is") {
                inlineText = stringItem(xml, u"is");
                hasInline = true;
                if (!m_error.isEmpty())
                    return false;
            }
        }
        if (xml.hasError())
            return fail(QStringLiteral("工作表已损坏：%1").arg(xml.errorString()));
        // Cells beyond maxColumns are dropped without an error, while too many rows fail below.
        if (column >= m_limits.maxColumns)
            return true;
        if (value.size() > m_limits.maxCellChars)
            return fail(QStringLiteral("第 %1 行第 %2 列的文本太长：最多 %3 个字符")
                            .arg(row + 1)
                            .arg(column + 1)
                            .arg(m_limits.maxCellChars));

        Cell cell;
        if (type == u"inlineStr") {
            if (!hasInline)
                return true;
            cell = Cell::ofText(inlineText);
        } else if (!hasValue) {
            if (hasFormula)
                return fail(
                    QStringLiteral("第 %1 行第 %2 列是没有计算结果的公式").arg(row + 1).arg(column + 1));
            return true; // a cell with a style only
        } else if (type == u"s") {
            bool ok = false;
            const int index = value.toInt(&ok);
            if (!ok || index < 0 || index >= m_sharedStrings.size())
                return fail(QStringLiteral("工作表已损坏：第 %1 行第 %2 列的共享字符串 %3 不存在")
                                .arg(row + 1)
                                .arg(column + 1)
                                .arg(value));
            cell = Cell::ofText(m_sharedStrings[index]);
        } else if (type == u"str") {
            cell = Cell::ofText(value);
        } else if (type == u"b") {
            cell = Cell::ofBoolean(value.trimmed() == u"1" || value.trimmed() == u"true");
        } else if (type == u"e") {
            cell = Cell::ofError(value);
        } else if (type == u"d") {
            cell = isoDateCell(value.trimmed());
        } else {
            bool ok = false;
            const double number = value.trimmed().toDouble(&ok);
            if (!ok || !std::isfinite(number))
                return fail(QStringLiteral("工作表已损坏：第 %1 行第 %2 列的数字 %3")
                                .arg(row + 1)
                                .arg(column + 1)
                                .arg(value));
            cell = numberCell(number, style);
        }
        // Checked after the value is parsed, so corrupt values are reported before too many rows.
        if (row >= m_limits.maxRows)
            return fail(QStringLiteral("行数太多：最多 %1 行").arg(m_limits.maxRows));
        sheet.setCell(row, column, std::move(cell));
        return true;
    }

    struct XfStyle
    {
        bool date = false;    // the number is a date or time
        bool dayPart = false; // the format shows a day, not only a time of day
    };

    QuaZip m_zip;
    const ReadLimits &m_limits;
    // Initialised from m_limits, which works only because m_limits is declared before m_budget.
    qint64 m_budget = m_limits.maxXmlBytes;
    QString m_error;
    QString m_workbookPart, m_sheetPart, m_sharedStringsPart, m_stylesPart;
    bool m_date1904 = false;
    QStringList m_sharedStrings;
    QList<XfStyle> m_xfs;
    // Column of the last cell read in the current row. readSheet() resets it to -1 at each <row>.
    int m_columnIndex = -1;
};

} // namespace

ReadResult readXlsx(const QString &path, const ReadLimits &limits)
{
    // A non-empty refusal from workbookFileRefusal() ends the read with an empty sheet, before the
    // zip is opened.
    if (const QString refusal = workbookFileRefusal(path, limits); !refusal.isEmpty())
        return {{}, refusal};
    return XlsxReader(path, limits).read();
}

} // namespace qlkb::workbook
