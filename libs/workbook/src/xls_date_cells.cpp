/*
 * Finds which number cells of an .xls first worksheet show a date or time, and makes a copy of the
 * file with those styles turned into plain numbers. CompoundFile checks the header, gathers the
 * FAT through header and DIFAT sectors, and follows sector chains. workbookStream uses it to find
 * the directory entry named Workbook, join its sectors into one buffer and remember each sector
 * for mapping offsets back. Records walks that buffer. scan collects formats and XF styles,
 * classifies each style with kindOfFormat, notes date-styled cells, then zeroes the date styles'
 * format indexes in the copy. Any layout outside these checks makes scan return nothing.
 */
#include "xls_date_cells.h"

#include <QList>
#include <QString>

namespace qlkb::workbook {

namespace {

constexpr quint32 kEndOfChain = 0xFFFFFFFE;
constexpr quint32 kLastSector = 0xFFFFFFFA; // ids from here on mark free, end or FAT sectors

// Reads little-endian without a bounds check, so callers keep at through at + 1 (at + 3 for u32)
// inside bytes.
quint16 u16(const QByteArray &bytes, qsizetype at)
{
    return quint16(quint8(bytes[at]) | quint8(bytes[at + 1]) << 8);
}

quint32 u32(const QByteArray &bytes, qsizetype at)
{
    return quint32(u16(bytes, at)) | quint32(u16(bytes, at + 2)) << 16;
}

// The compound file's sectors and their allocation table, read with every index checked.
class CompoundFile
{
public:
    explicit CompoundFile(const QByteArray &file) : m_file(file) {}

    bool open()
    {
        // At least 512 bytes guarantees the header fields read below exist. A shift of 9 or 12
        // gives 512- or 4096-byte sectors.
        if (m_file.size() < 512 || !m_file.startsWith("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"))
            return false;
        const quint16 shift = u16(m_file, 0x1E);
        if (shift != 9 && shift != 12)
            return false;
        m_sectorSize = qsizetype(1) << shift;
        m_smallStreamLimit = u32(m_file, 0x38);
        // The FAT sectors: 109 named in the header, the rest in a chain of DIFAT sectors.
        QList<quint32> fatSectors;
        const quint32 fatCount = u32(m_file, 0x2C);
        // The header lists up to 109 FAT sector ids from offset 0x4C, and the count at 0x2C says
        // how many are used.
        for (int i = 0; i < 109 && quint32(fatSectors.size()) < fatCount; ++i)
            fatSectors.append(u32(m_file, 0x4C + 4 * i));
        quint32 difat = u32(m_file, 0x44);
        const qsizetype perSector = m_sectorSize / 4;
        // Each DIFAT sector holds perSector - 1 ids, and its last slot links to the next DIFAT
        // sector. With 512-byte sectors that is 127 ids and one link. guard stops a looping chain
        // after as many steps as the file has sectors.
        for (int guard = 0; difat < kLastSector && quint32(fatSectors.size()) < fatCount; ++guard) {
            if (guard > sectorCount())
                return false;
            const qsizetype at = offsetOf(difat);
            if (at < 0)
                return false;
            for (qsizetype i = 0; i < perSector - 1 && quint32(fatSectors.size()) < fatCount; ++i)
                fatSectors.append(u32(m_file, at + 4 * i));
            difat = u32(m_file, at + 4 * (perSector - 1));
        }
        if (quint32(fatSectors.size()) != fatCount || fatCount > quint32(sectorCount()))
            return false;
        // m_fat is every FAT sector's entries joined in order, so m_fat[s] is the sector that
        // follows s.
        m_fat.reserve(fatCount * perSector);
        for (quint32 sector : fatSectors) {
            const qsizetype at = offsetOf(sector);
            if (at < 0)
                return false;
            for (qsizetype i = 0; i < perSector; ++i)
                m_fat.append(u32(m_file, at + 4 * i));
        }
        return true;
    }

    // The sectors of the chain from `first`, at least `minimum` of them; empty when the chain is broken.
    QList<quint32> chain(quint32 first, qsizetype minimum) const
    {
        QList<quint32> sectors;
        for (quint32 s = first; s != kEndOfChain;) {
            // Each link must be a FAT index that lies in the file. A chain longer than the FAT has
            // entries must be looping, and it is rejected.
            if (s >= quint32(m_fat.size()) || offsetOf(s) < 0 || sectors.size() > m_fat.size())
                return {};
            sectors.append(s);
            s = m_fat[s];
        }
        return sectors.size() >= minimum ? sectors : QList<quint32>{};
    }

    // The file offset of sector `sector`; -1 when it is not in the file.
    qsizetype offsetOf(quint32 sector) const
    {
        // Sector 0 starts one sector-sized block into the file. With 512-byte sectors, sector 3 is
        // at 2048. Ids from kLastSector up never map.
        const qsizetype at = (qsizetype(sector) + 1) * m_sectorSize;
        return sector < kLastSector && at + m_sectorSize <= m_file.size() ? at : -1;
    }

    qsizetype sectorSize() const { return m_sectorSize; }
    quint32 smallStreamLimit() const { return m_smallStreamLimit; }

private:
    qsizetype sectorCount() const { return m_file.size() / m_sectorSize; }

    const QByteArray &m_file;
    qsizetype m_sectorSize = 512;
    quint32 m_smallStreamLimit = 4096;
    QList<quint32> m_fat;
};

// The stream called "Workbook": its bytes in one piece and the file offset of each of them by sector.
struct WorkbookStream
{
    QByteArray bytes;
    QList<quint32> sectors;
    qsizetype sectorSize = 512;

    // Maps an offset in the joined bytes back to the file. With 512-byte sectors, offset 1030 is
    // the third listed sector, 6 bytes in. at must be below the bytes the listed sectors cover.
    qsizetype fileOffset(qsizetype at, const CompoundFile &file) const
    {
        return file.offsetOf(sectors[at / sectorSize]) + at % sectorSize;
    }
};

std::optional<WorkbookStream> workbookStream(const QByteArray &bytes, const CompoundFile &file)
{
    const qsizetype size = file.sectorSize();
    // The directory chain starts at the sector named at header offset 0x30. Entries are 128 bytes,
    // so a 512-byte sector holds 4.
    const QList<quint32> directory = file.chain(u32(bytes, 0x30), 1);
    for (quint32 sector : directory) {
        const qsizetype base = file.offsetOf(sector);
        for (qsizetype entry = base; entry + 128 <= base + size; entry += 128) {
            const quint16 nameBytes = u16(bytes, entry + 0x40);
            // Only entries with type byte 2 and a name length of 2 to 64 bytes are looked at. The
            // length includes one final UTF-16 unit, hence nameBytes / 2 - 1 characters.
            if (bytes[entry + 0x42] != 2 || nameBytes < 2 || nameBytes > 64)
                continue;
            const QString name = QString::fromUtf16(
                reinterpret_cast<const char16_t *>(bytes.constData() + entry), nameBytes / 2 - 1);
            if (name.compare(QLatin1String("Workbook"), Qt::CaseInsensitive) != 0)
                continue;
            const quint32 streamSize = u32(bytes, entry + 0x78);
            if (streamSize < file.smallStreamLimit()) // in the small-stream area: small, FreeXL is quick
                return std::nullopt;
            WorkbookStream stream;
            stream.sectorSize = size;
            // The chain must cover the stream: a 5000-byte stream in 512-byte sectors needs at
            // least 10 sectors.
            stream.sectors = file.chain(u32(bytes, entry + 0x74), (qsizetype(streamSize) + size - 1) / size);
            if (stream.sectors.isEmpty())
                return std::nullopt;
            stream.bytes.reserve(streamSize);
            for (quint32 s : stream.sectors) {
                // The last sector is copied only in part, so bytes ends exactly at streamSize.
                if (stream.bytes.size() >= qsizetype(streamSize))
                    break;
                stream.bytes.append(bytes.constData() + file.offsetOf(s),
                                    std::min<qsizetype>(size, streamSize - stream.bytes.size()));
            }
            return stream;
        }
    }
    return std::nullopt;
}

// The BIFF records of a stream, one after the other, each checked to lie within it.
class Records
{
public:
    Records(const QByteArray &stream, qsizetype from) : m_stream(stream), m_next(from) {}

    bool next()
    {
        // A record is a u16 type, a u16 size and then its body. A header or body running past the
        // stream ends the walk with false.
        if (m_next + 4 > m_stream.size())
            return false;
        m_type = u16(m_stream, m_next);
        m_size = u16(m_stream, m_next + 2);
        m_body = m_next + 4;
        if (m_body + m_size > m_stream.size())
            return false;
        m_next = m_body + m_size;
        return true;
    }
    quint16 type() const { return m_type; }
    quint16 size() const { return m_size; }
    qsizetype body() const { return m_body; }
    quint16 u16At(qsizetype offset) const { return u16(m_stream, m_body + offset); }
    quint32 u32At(qsizetype offset) const { return u32(m_stream, m_body + offset); }

private:
    const QByteArray &m_stream;
    qsizetype m_next = 0;
    quint16 m_type = 0;
    quint16 m_size = 0;
    qsizetype m_body = 0;
};

constexpr quint16 kBof = 0x0809, kEof = 0x000A, kDateMode = 0x0022, kFormat = 0x041E, kXf = 0x00E0,
                  kBoundSheet = 0x0085, kNumber = 0x0203, kRk = 0x027E, kMulRk = 0x00BD, kFormula = 0x0006;

// The text of a FORMAT record (as much of it as the record holds).
QString formatCode(const QByteArray &stream, const Records &r)
{
    // Index at 0, character count at 2, flags at 4. Flag 0x01 selects two-byte characters, and
    // 0x08 and 0x04 skip 2 and 4 bytes ahead of the text. With flags 0x09, the text starts at body
    // + 7. The text stops at the record's end.
    if (r.size() < 5)
        return {};
    const quint16 chars = r.u16At(2);
    const quint8 flags = quint8(stream[r.body() + 4]);
    qsizetype at = r.body() + 5 + ((flags & 0x08) ? 2 : 0) + ((flags & 0x04) ? 4 : 0);
    const qsizetype end = r.body() + r.size();
    QString code;
    for (quint16 i = 0; i < chars; ++i) {
        if (flags & 0x01) {
            if (at + 2 > end)
                break;
            code += QChar(u16(stream, at));
            at += 2;
        } else {
            if (at + 1 > end)
                break;
            code += QChar(quint8(stream[at]));
            at += 1;
        }
    }
    return code;
}

} // namespace

std::optional<XlsDateCells::Kind> XlsDateCells::kindOfFormat(quint16 index, const QString *code)
{
    if (!code) {
        // Used only when the workbook defines no code for index, so only built-in indexes reach
        // this table.
        if (index >= 14 && index <= 17)
            return Kind::Date;
        if (index == 22)
            return Kind::DateTime;
        if ((index >= 18 && index <= 21) || (index >= 45 && index <= 47))
            return Kind::Time;
        // The East Asian built-in formats ("yyyy年m月d日", "h时mm分" ...).
        if ((index >= 27 && index <= 31) || index == 36 || (index >= 50 && index <= 54) || index == 57 ||
            index == 58)
            return Kind::Date;
        if ((index >= 32 && index <= 35) || index == 55 || index == 56)
            return Kind::Time;
        return std::nullopt;
    }
    // The first section (positive numbers) decides. Quoted text, escaped characters, fill and padding
    // characters and bracketed colours or conditions are no part of a date; [h], [mm], [ss] are times.
    bool date = false, time = false, month = false;
    const QString &c = *code;
    for (qsizetype i = 0; i < c.size(); ++i) {
        const QChar ch = c[i].toLower();
        if (ch == u';')
            break;
        if (ch == u'"') {
            const qsizetype close = c.indexOf(u'"', i + 1);
            // An unclosed quote ends the scan of the section.
            i = close < 0 ? c.size() : close;
        } else if (ch == u'\\' || ch == u'_' || ch == u'*') {
            ++i;
        } else if (ch == u'[') {
            const qsizetype close = c.indexOf(u']', i + 1);
            const QString inside = c.mid(i + 1, close < 0 ? -1 : close - i - 1).toLower();
            // A bracket holding one letter, h, m or s, repeated counts as elapsed time. "[h]:mm"
            // is a time, while "[Red]" and "[hm]" count for nothing.
            if (!inside.isEmpty() && (inside.count(inside[0]) == inside.size()) &&
                (inside[0] == u'h' || inside[0] == u'm' || inside[0] == u's'))
                time = true;
            i = close < 0 ? c.size() : close;
        } else if (c.mid(i, 5).compare(QLatin1String("am/pm"), Qt::CaseInsensitive) == 0) {
            i += 4;
        } else if (c.mid(i, 3).compare(QLatin1String("a/p"), Qt::CaseInsensitive) == 0) {
            i += 2;
        } else if (ch == u'y' || ch == u'd') {
            date = true;
        } else if (ch == u'h' || ch == u's') {
            time = true;
        } else if (ch == u'm') {
            month = true;
        }
    }
    // "mm:ss" stays a time, "mmm yyyy" is a date, and a lone "m" is a date.
    if (month && !time)
        date = true; // "m" beside "h" or "s" is minutes, otherwise the month
    if (date && time)
        return Kind::DateTime;
    if (date)
        return Kind::Date;
    if (time)
        return Kind::Time;
    return std::nullopt;
}

std::optional<XlsDateCells> XlsDateCells::scan(QByteArray file)
{
    CompoundFile compound(file);
    if (!compound.open())
        return std::nullopt;
    const std::optional<WorkbookStream> stream = workbookStream(file, compound);
    if (!stream)
        return std::nullopt;
    const QByteArray &bytes = stream->bytes;

    // The workbook's globals: date system, formats, cell styles, where the first sheet starts.
    XlsDateCells found;
    Records globals(bytes, 0);
    // The stream must begin with a BOF of at least 4 bytes whose two fields are 0x0600 and 0x0005.
    if (!globals.next() || globals.type() != kBof || globals.size() < 4 || globals.u16At(0) != 0x0600 ||
        globals.u16At(2) != 0x0005)
        return std::nullopt;
    QHash<quint16, QString> formats;
    QList<qsizetype> xfFormatAt; // stream offset of each style's format index
    std::optional<quint32> firstSheet;
    for (;;) {
        // Globals end at the first EOF. Running off the stream before it means nothing is found.
        if (!globals.next())
            return std::nullopt;
        if (globals.type() == kEof)
            break;
        if (globals.type() == kDateMode && globals.size() >= 2)
            found.m_date1904 = globals.u16At(0) != 0;
        else if (globals.type() == kFormat && globals.size() >= 2)
            formats.insert(globals.u16At(0), formatCode(bytes, globals));
        else if (globals.type() == kXf && globals.size() >= 4)
            xfFormatAt.append(globals.body() + 2);
        else if (globals.type() == kBoundSheet && globals.size() >= 6 && !firstSheet) {
            if (quint8(bytes[globals.body() + 5]) != 0) // the first sheet is a chart or macro sheet
                return std::nullopt;
            firstSheet = globals.u32At(0);
        }
    }
    if (!firstSheet)
        return std::nullopt;

    QList<std::optional<Kind>> xfKinds;
    xfKinds.reserve(xfFormatAt.size());
    bool anyDate = false;
    for (qsizetype at : xfFormatAt) {
        const quint16 index = u16(bytes, at);
        const auto code = formats.constFind(index);
        // A code the workbook defines for an index takes precedence over the built-in table.
        xfKinds.append(kindOfFormat(index, code == formats.cend() ? nullptr : &*code));
        anyDate = anyDate || xfKinds.back().has_value();
    }

    // The number cells of the first worksheet shown in a date style. A chart within the sheet comes as
    // a substream of its own, BOF to EOF, and is passed over.
    auto note = [&](quint16 row, quint16 column, quint16 xf) {
        if (xf < xfKinds.size() && xfKinds[xf] && column < 256)
            found.m_cells.insert(quint32(row) << 8 | column, *xfKinds[xf]);
    };
    Records sheet(bytes, qsizetype(*firstSheet));
    // The sheet's BOF must have 0x0010 as its second field.
    if (!sheet.next() || sheet.type() != kBof || sheet.size() < 4 || sheet.u16At(2) != 0x0010)
        return std::nullopt;
    // Skipped when no style shows a date. depth tracks nested BOF/EOF pairs, so only records at
    // depth 1 are read, and the loop ends at the EOF matching the sheet's own BOF.
    for (int depth = 1; anyDate && depth > 0;) {
        if (!sheet.next())
            return std::nullopt;
        const quint16 type = sheet.type();
        if (type == kBof)
            ++depth;
        else if (type == kEof)
            --depth;
        else if (depth != 1)
            continue;
        else if ((type == kNumber && sheet.size() >= 14) || (type == kRk && sheet.size() >= 10))
            note(sheet.u16At(0), sheet.u16At(2), sheet.u16At(4));
        else if (type == kFormula && sheet.size() >= 20 && sheet.u16At(12) != 0xFFFF)
            note(sheet.u16At(0), sheet.u16At(2), sheet.u16At(4));
        else if (type == kMulRk && sheet.size() >= 6) {
            // MULRK has row and first column, then 6-byte entries that begin with an XF index,
            // then 2 more bytes. Size 24 gives (24 - 6) / 6 = 3 cells in consecutive columns.
            const int count = (sheet.size() - 6) / 6;
            for (int i = 0; i < count; ++i)
                note(sheet.u16At(0), quint16(sheet.u16At(2) + i), sheet.u16At(4 + 6 * i));
        }
    }

    QList<qsizetype> patches; // file offsets of the date styles' format indexes
    for (qsizetype i = 0; i < xfFormatAt.size(); ++i) {
        if (!xfKinds[i])
            continue;
        // Both bytes of an index are mapped separately because the two may fall in different
        // sectors.
        patches << stream->fileOffset(xfFormatAt[i], compound)
                << stream->fileOffset(xfFormatAt[i] + 1, compound);
    }
    // The patches are computed first because compound refers to file, which is no longer read
    // after this move.
    found.m_plainFile = std::move(file); // the file is not held twice
    char *plain = found.m_plainFile.data();
    for (qsizetype at : patches)
        plain[at] = 0;
    return found;
}

std::optional<XlsDateCells::Kind> XlsDateCells::kindAt(quint32 row, quint32 column) const
{
    // Such columns are never noted, and the check keeps them from spilling into the row bits of
    // the key.
    if (column >= 256)
        return std::nullopt;
    const auto it = m_cells.constFind(row << 8 | column);
    if (it == m_cells.cend())
        return std::nullopt;
    return *it;
}

} // namespace qlkb::workbook
