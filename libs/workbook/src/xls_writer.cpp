// BIFF8 records of the workbook stream: the workbook globals (fonts, formats, cell styles, the sheet's
// entry, the shared strings), then the one worksheet (dimensions, rows, cells, window).
#include "workbook/xls_writer.h"
#include "workbook/sheet.h"

#include <QDate>
#include <QDateTime>
#include <QSaveFile>
#include <QtEndian>

#include <cmath>

namespace qlkb::workbook {

namespace {

// The most data bytes one record may carry. Only the shared-string table is kept within it, by
// moving on to CONTINUE records; every other record here is far smaller.
constexpr qsizetype kMaxRecordData = 8224;

// Cell styles (XF indexes): 0-14 the style XFs Excel expects, 15 plain cells, 16 dates, 17 dates with time.
constexpr quint16 kXfPlain = 15, kXfDate = 16, kXfDateTime = 17;
// Indexes of the two custom number formats. globals() writes FORMAT records under these indexes
// and the date XFs 16 and 17 refer to them, so the two uses must match.
constexpr quint16 kFormatDate = 164, kFormatDateTime = 165;

// Little-endian byte builder. Each record is a 2-byte type, a 2-byte data length and the data.
// begin()/end() let a caller write data first and fill in the length after.
class Stream
{
public:
    QByteArray bytes;

    qsizetype size() const { return bytes.size(); }
    void u8(quint8 v) { bytes.append(char(v)); }
    void u16(quint16 v)
    {
        char b[2];
        qToLittleEndian(v, b);
        bytes.append(b, 2);
    }
    void u32(quint32 v)
    {
        char b[4];
        qToLittleEndian(v, b);
        bytes.append(b, 4);
    }
    void f64(double v)
    {
        char b[8];
        qToLittleEndian(v, b);
        bytes.append(b, 8);
    }
    // Starts a record; returns the position of its header, for end().
    qsizetype begin(quint16 type)
    {
        const qsizetype at = bytes.size();
        u16(type);
        u16(0);
        return at;
    }
    // Writes the data length into the header slot left by begin(). Example: begin() at 10 and six
    // data bytes give size 20, so the length is 20 - 10 - 4 = 6. The length must fit in 16 bits.
    void end(qsizetype at) { qToLittleEndian(quint16(bytes.size() - at - 4), bytes.data() + at + 2); }
    // Writes a whole record when its data is already known.
    void record(quint16 type, const QByteArray &data)
    {
        u16(type);
        u16(quint16(data.size()));
        bytes.append(data);
    }
};

// True when every UTF-16 unit is at most 0xFF. Such a string can be stored with one byte per
// character (flag 0) instead of two (flag 1).
bool isCompressible(const QString &s)
{
    for (QChar c : s)
        if (c.unicode() > 0xFF)
            return false;
    return true;
}

void appendChars(Stream &s, QStringView text, bool compressed)
{
    for (QChar c : text) {
        if (compressed)
            s.u8(quint8(c.unicode()));
        else
            s.u16(c.unicode());
    }
}

// An XLUnicodeString (16-bit count) or ShortXLUnicodeString (8-bit count).
void unicodeString(Stream &s, const QString &text, bool shortCount)
{
    const bool compressed = isCompressible(text);
    // The count is in characters, not bytes. The short form holds at most 255 and is used for font
    // and sheet names; the constructor cuts the sheet name to 31 characters.
    if (shortCount)
        s.u8(quint8(text.size()));
    else
        s.u16(quint16(text.size()));
    s.u8(compressed ? 0 : 1);
    appendChars(s, text, compressed);
}

// Each call writes the same font record: 11 pt, normal weight, no attributes, character set 134
// and the given face name. globals() writes it four times.
void font(Stream &s)
{
    const qsizetype at = s.begin(0x0031);
    s.u16(220);    // 11 pt in twips
    s.u16(0);      // no attributes
    s.u16(0x7FFF); // automatic colour
    s.u16(400);    // normal weight
    s.u16(0);      // no super/subscript
    s.u8(0);       // no underline
    s.u8(0);       // family
    s.u8(134);     // GB2312 character set
    s.u8(0);
    unicodeString(s, QStringLiteral("宋体"), true);
    s.end(at);
}

void format(Stream &s, quint16 index, const QString &code)
{
    const qsizetype at = s.begin(0x041E);
    s.u16(index);
    unicodeString(s, code, false);
    s.end(at);
}

// Style XFs (style true) are written with 0xFFF5 in the protection and parent field and 0xF4 in
// the last byte. Cell XFs get 0x0001 and set the last-byte flag only when they name a non-zero
// format. All XFs use font 0, bottom alignment and no borders.
void xf(Stream &s, quint16 formatIndex, bool style)
{
    const qsizetype at = s.begin(0x00E0);
    s.u16(0); // font 0
    s.u16(formatIndex);
    s.u16(style ? 0xFFF5 : 0x0001); // locked; a style XF has no parent
    s.u8(0x20);                     // bottom aligned
    s.u8(0);
    s.u8(0);
    s.u8(style ? 0xF4 : (formatIndex ? 0x04 : 0x00)); // a cell XF with a format of its own says so
    s.u32(0);                                         // no borders
    s.u32(0);
    s.u16(0x20C0); // pattern colours: automatic
    s.end(at);
}

} // namespace

// The name is cut to 31 characters before it is stored, because it is later written with the 8-bit
// count in the sheet's entry.
XlsWriter::XlsWriter(QString sheetName) : m_sheetName(std::move(sheetName).left(31)) {}

bool XlsWriter::addRow(const QVariantList &values)
{
    // Both limits are checked before any cell is built, so a refused row leaves the rows unchanged
    // and only sets m_error.
    if (m_rows.size() >= kMaxRows) {
        m_error = QStringLiteral("行数太多：Excel 97-2003 工作簿最多 %1 行").arg(kMaxRows);
        return false;
    }
    if (values.size() > kMaxColumns) {
        m_error = QStringLiteral("列数太多：Excel 97-2003 工作簿最多 %1 列").arg(kMaxColumns);
        return false;
    }
    QList<CellRecord> cells;
    cells.reserve(values.size());
    for (qsizetype column = 0; column < values.size(); ++column) {
        const QVariant &v = values[column];
        // Null and invalid values write no cell. They still use up their column, so later values
        // keep their positions.
        if (!v.isValid() || v.isNull())
            continue;
        const quint16 c = quint16(column);
        switch (v.typeId()) {
        case QMetaType::Bool:
            // Booleans are held in the number field as 1.0 or 0.0. worksheet() turns this back
            // into a 0/1 byte.
            cells.append({c, Boolean, v.toBool() ? 1.0 : 0.0});
            continue;
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::Short:
        case QMetaType::UShort:
        case QMetaType::Long:
        case QMetaType::ULong:
        case QMetaType::LongLong:
        case QMetaType::ULongLong: {
            const qint64 n = v.toLongLong();
            // Integers up to 2^53 in magnitude are exact as doubles. Larger ones, such as 2^53 +
            // 1, would be rounded, so they fall through to the text path below.
            if (std::llabs(n) <= (1ll << 53)) {
                cells.append({c, Number, double(n)});
                continue;
            }
            break; // as text, every digit kept
        }
        case QMetaType::Double:
        case QMetaType::Float:
            if (std::isfinite(v.toDouble())) {
                cells.append({c, Number, v.toDouble()});
                continue;
            }
            break;
        case QMetaType::QDate:
            // Dates before 1900 are not turned into serial numbers; they fall through and are
            // stored as text.
            if (v.toDate().year() >= 1900) {
                cells.append({c, Date, serialFromDate(v.toDate(), QTime(0, 0))});
                continue;
            }
            break;
        case QMetaType::QDateTime: {
            const QDateTime dt = v.toDateTime();
            if (dt.date().year() >= 1900) {
                // A date-time at exactly midnight is stored with the date-only style, so it shows
                // without a 00:00:00 time.
                const bool midnight = dt.time() == QTime(0, 0);
                cells.append({c, midnight ? Date : DateTime, serialFromDate(dt.date(), dt.time())});
                continue;
            }
            break;
        }
        default:
            break;
        }
        // Every value that reaches here becomes text: strings, other types, integers too large for
        // a double, non-finite doubles and dates before 1900. Date-times are formatted with a
        // fixed pattern that includes seconds; everything else uses QVariant::toString().
        QString text = v.typeId() == QMetaType::QDateTime ? v.toDateTime().toString(u"yyyy-MM-dd HH:mm:ss")
                                                          : v.toString();
        if (text.size() > kMaxCellChars) {
            m_error = QStringLiteral("第 %1 行第 %2 列的文本太长：%3 个字符，Excel 单元格最多 %4 个")
                          .arg(m_rows.size() + 1)
                          .arg(column + 1)
                          .arg(text.size())
                          .arg(kMaxCellChars);
            return false;
        }
        if (text.isEmpty())
            continue; // an empty text is an empty cell, as spreadsheet programs keep it
        // Equal texts share one entry. For example, "a", "b", "a" store two strings, and the third
        // cell points to index 0.
        auto found = m_stringIndex.constFind(text);
        quint32 index;
        if (found != m_stringIndex.cend()) {
            index = *found;
        } else {
            index = quint32(m_strings.size());
            m_stringIndex.insert(text, index);
            m_strings.append(std::move(text));
        }
        // m_stringUses counts every text cell, while m_strings counts only distinct texts. Both go
        // into the shared-string table header; the example above gives 3 uses and 2 strings.
        ++m_stringUses;
        // For text cells the number field holds the shared-string index. worksheet() writes it
        // back as a 32-bit integer.
        cells.append({c, Text, double(index)});
    }
    // Uses values.size(), so trailing null values also widen m_columns. DIMENSIONS takes its
    // column end from this.
    m_columns = std::max(m_columns, int(values.size()));
    m_rows.append(std::move(cells));
    return true;
}

// sheetOffset is written into the sheet's entry as the position of the worksheet's first record in
// the stream. toBytes() passes the size of the globals for it.
QByteArray XlsWriter::globals(quint32 sheetOffset) const
{
    Stream s;
    // First record of the globals. Only the fields with comments are explained here.
    const qsizetype bof = s.begin(0x0809);
    s.u16(0x0600); // BIFF8
    s.u16(0x0005); // workbook globals
    s.u16(0x0DBB);
    s.u16(0x07CC);
    s.u32(0);
    s.u32(0x06);
    s.end(bof);
    s.record(0x0042, QByteArray("\xB0\x04", 2)); // CODEPAGE: UTF-16
    {
        const qsizetype at = s.begin(0x003D); // WINDOW1
        s.u16(0);
        s.u16(0);
        s.u16(0x4000);
        s.u16(0x2000);
        s.u16(0x0038);
        s.u16(0); // active sheet
        s.u16(0);
        s.u16(1);
        s.u16(0x0258);
        s.end(at);
    }
    s.record(0x0022, QByteArray(2, '\0')); // DATEMODE: 1900
    // Four identical font records. Every XF uses font index 0.
    for (int i = 0; i < 4; ++i)
        font(s);
    format(s, kFormatDate, QStringLiteral("yyyy-mm-dd"));
    format(s, kFormatDateTime, QStringLiteral("yyyy-mm-dd hh:mm:ss"));
    // Order matters. The 15 style XFs take indexes 0-14, so the next three cell XFs land on 15, 16
    // and 17, which are kXfPlain, kXfDate and kXfDateTime.
    for (int i = 0; i < 15; ++i)
        xf(s, 0, true);
    xf(s, 0, false);
    xf(s, kFormatDate, false);
    xf(s, kFormatDateTime, false);
    s.record(0x0293, QByteArray("\x00\x80\x00\xFF", 4)); // STYLE: Normal
    {
        const qsizetype at = s.begin(0x0085); // BOUNDSHEET
        // Must equal the worksheet's byte position in the stream, which is why toBytes() builds
        // the globals twice.
        s.u32(sheetOffset);
        s.u8(0); // visible
        s.u8(0); // worksheet
        unicodeString(s, m_sheetName, true);
        s.end(at);
    }

    // SST, continued in CONTINUE records; a string's count and flags never split, its characters may,
    // and the part in the next record starts with its flags again.
    const quint32 perBucket = std::max<quint32>(8, quint32((m_strings.size() + 127) / 128));
    QList<std::pair<quint32, quint16>> buckets; // stream position, offset in its record
    qsizetype record = s.begin(0x00FC);
    s.u32(m_stringUses);
    s.u32(quint32(m_strings.size()));
    // Data bytes still free in the current record: kMaxRecordData minus what was written after its
    // 4-byte header.
    auto room = [&] { return kMaxRecordData - (s.size() - record - 4); };
    auto nextRecord = [&] {
        s.end(record);
        record = s.begin(0x003C);
    };
    for (qsizetype i = 0; i < m_strings.size(); ++i) {
        const QString &text = m_strings[i];
        const bool compressed = isCompressible(text);
        const int charBytes = compressed ? 1 : 2;
        // A string's 2-byte count and 1-byte flags, plus its first character, must fit in the
        // current record. With 2 bytes left, a new CONTINUE record starts before the string. An
        // empty string needs only the 3 header bytes.
        if (room() < 3 + (text.isEmpty() ? 0 : charBytes))
            nextRecord();
        // Recorded after any record change, so the bucket points at the string's own start. The
        // offset includes the record's 4-byte header.
        if (i % perBucket == 0)
            buckets.append({quint32(s.size()), quint16(s.size() - record)});
        s.u16(quint16(text.size()));
        s.u8(compressed ? 0 : 1);
        qsizetype done = 0;
        while (done < text.size()) {
            // Characters that fit in what is left. An uncompressed string with 1 free byte gets n
            // = 0 and moves on to a new record, so a character is never split.
            qsizetype n = std::min<qsizetype>(text.size() - done, room() / charBytes);
            if (n == 0) {
                nextRecord();
                // The continued part opens with the flags byte again, as the comment above the
                // loop requires.
                s.u8(compressed ? 0 : 1);
                continue;
            }
            appendChars(s, QStringView(text).mid(done, n), compressed);
            done += n;
        }
    }
    // Closes the last record: the SST itself when every string fitted, otherwise the last
    // CONTINUE.
    s.end(record);
    {
        // One entry per bucket, holding the absolute position and the offset within its record.
        // Positions in this buffer are stream positions because the globals come first in the
        // stream.
        const qsizetype at = s.begin(0x00FF); // EXTSST
        s.u16(quint16(perBucket));
        for (const auto &[position, offset] : buckets) {
            s.u32(position);
            s.u16(offset);
            s.u16(0);
        }
        s.end(at);
    }
    s.record(0x000A, {}); // EOF
    return s.bytes;
}

QByteArray XlsWriter::worksheet() const
{
    Stream s;
    const qsizetype bof = s.begin(0x0809);
    s.u16(0x0600);
    s.u16(0x0010); // worksheet
    s.u16(0x0DBB);
    s.u16(0x07CC);
    s.u32(0);
    s.u32(0x06);
    s.end(bof);
    {
        const qsizetype at = s.begin(0x0200); // DIMENSIONS
        s.u32(0);
        // Row end and column end are exclusive: the row count, and the widest row's value count.
        s.u32(quint32(m_rows.size()));
        s.u16(0);
        s.u16(quint16(m_columns));
        s.u16(0);
        s.end(at);
    }
    for (qsizetype r = 0; r < m_rows.size(); ++r) {
        const QList<CellRecord> &cells = m_rows[r];
        const quint16 row = quint16(r);
        // Rows with no cells get no ROW record. r still advances, so row numbers stay those of the
        // addRow() calls.
        if (!cells.isEmpty()) {
            const qsizetype at = s.begin(0x0208); // ROW
            s.u16(row);
            // addRow() appends cells in column order, so first and last give the lowest and
            // highest column. The end column is exclusive.
            s.u16(cells.first().column);
            s.u16(quint16(cells.last().column + 1));
            s.u16(0x00FF);
            s.u16(0);
            s.u16(0);
            s.u16(0x0100);
            s.u16(kXfPlain);
            s.end(at);
        }
        for (const CellRecord &cell : cells) {
            switch (cell.kind) {
            case Text: {
                const qsizetype at = s.begin(0x00FD); // LABELSST
                s.u16(row);
                s.u16(cell.column);
                s.u16(kXfPlain);
                // The shared-string index stored by addRow().
                s.u32(quint32(cell.number));
                s.end(at);
                break;
            }
            case Boolean: {
                const qsizetype at = s.begin(0x0205); // BOOLERR
                s.u16(row);
                s.u16(cell.column);
                s.u16(kXfPlain);
                // The value byte is followed by a 0, which marks a boolean rather than an error
                // code.
                s.u8(cell.number != 0 ? 1 : 0);
                s.u8(0);
                s.end(at);
                break;
            }
            default: {
                const qsizetype at = s.begin(0x0203); // NUMBER
                s.u16(row);
                s.u16(cell.column);
                // Number, Date and DateTime cells all become NUMBER records. Only the XF differs,
                // and that XF picks the date format.
                s.u16(cell.kind == Date ? kXfDate : cell.kind == DateTime ? kXfDateTime : kXfPlain);
                s.f64(cell.number);
                s.end(at);
                break;
            }
            }
        }
    }
    {
        const qsizetype at = s.begin(0x023E); // WINDOW2
        s.u16(0x06B6);
        s.u16(0);
        s.u16(0);
        s.u32(64);
        s.u16(0);
        s.u16(0);
        s.u32(0);
        s.end(at);
    }
    s.record(0x000A, {});
    return s.bytes;
}

QByteArray XlsWriter::toBytes() const
{
    // The globals' size does not depend on the sheet's position, so one dry run finds it.
    const quint32 sheetOffset = quint32(globals(0).size());
    // The worksheet is placed right after the globals, so it starts exactly at sheetOffset.
    return compoundFile(QStringLiteral("Workbook"), globals(sheetOffset) + worksheet());
}

bool XlsWriter::save(const QString &path)
{
    // QSaveFile writes to a temporary file and replaces the target only on commit(), so a failed
    // save leaves any existing file as it was. On failure the message names the path and the
    // file's error string.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(toBytes()) < 0 || !file.commit()) {
        m_error = QStringLiteral("无法写入文件 %1：%2").arg(path, file.errorString());
        return false;
    }
    return true;
}

} // namespace qlkb::workbook
