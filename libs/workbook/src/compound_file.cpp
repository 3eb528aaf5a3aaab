// The OLE2 compound file around a workbook stream: header, the stream's sectors, one directory sector
// (root and stream), the FAT and, for streams beyond about 7 MB, DIFAT sectors. The stream is kept out of
// the mini stream by padding it to the mini-stream cutoff, so there is no mini FAT.
#include "workbook/xls_writer.h"

#include <QtEndian>

namespace qlkb::workbook {

namespace {
// Sector n of the file starts at byte (n + 1) * 512, because the header fills the first 512 bytes.
constexpr quint32 kSector = 512;
// Markers used in FAT entries: end of a chain, an unused sector, a sector holding the FAT, and a
// sector holding the DIFAT.
constexpr quint32 kEndOfChain = 0xFFFFFFFE, kFree = 0xFFFFFFFF, kFatSector = 0xFFFFFFFD,
                  kDifatSector = 0xFFFFFFFC;
constexpr quint32 kNoStream = 0xFFFFFFFF;
// Streams shorter than this belong in the mini stream, so padding up to it avoids needing a mini
// FAT.
constexpr quint32 kMiniStreamCutoff = 4096;

void put16(QByteArray &b, qsizetype at, quint16 v)
{
    qToLittleEndian(v, b.data() + at);
}
void put32(QByteArray &b, qsizetype at, quint32 v)
{
    qToLittleEndian(v, b.data() + at);
}

// Builds one 128-byte entry; type 0 leaves the name and type blank for an unused slot. The length
// at offset 64 counts bytes including the terminator, so "Workbook" gives (8 + 1) * 2 = 18.
QByteArray directoryEntry(const QString &name, quint8 type, quint32 child, quint32 start, quint32 size)
{
    QByteArray e(128, '\0');
    if (type != 0) {
        const QString n = name.left(31);
        for (qsizetype i = 0; i < n.size(); ++i)
            put16(e, i * 2, n[i].unicode());
        put16(e, 64, quint16((n.size() + 1) * 2));
        e[66] = char(type);
        e[67] = 1; // black
    }
    put32(e, 68, kNoStream);
    put32(e, 72, kNoStream);
    put32(e, 76, child);
    put32(e, 116, start);
    put32(e, 120, size);
    return e;
}
} // namespace

QByteArray compoundFile(const QString &streamName, QByteArray stream)
{
    // The padded size, not the caller's, is what the directory records as the stream size.
    if (quint32(stream.size()) < kMiniStreamCutoff)
        stream.append(QByteArray(kMiniStreamCutoff - stream.size(), '\0'));
    const quint32 size = quint32(stream.size());
    const quint32 streamSectors = (size + kSector - 1) / kSector;
    constexpr quint32 kPerFat = kSector / 4;
    quint32 fatSectors = 1, difatSectors = 0;
    // Iterates to a fixed point because the FAT must also map its own sectors and the DIFAT
    // sectors. For 8 stream sectors: total = 8 + 1 + 1 = 10, needFat = 1, and the loop stops.
    for (;;) {
        const quint32 total = streamSectors + 1 + fatSectors + difatSectors;
        const quint32 needFat = (total + kPerFat - 1) / kPerFat;
        // The header lists 109 FAT sectors; each DIFAT sector lists 127 more, so this is a ceiling
        // division.
        const quint32 needDifat = needFat > 109 ? (needFat - 109 + 126) / 127 : 0;
        if (needFat == fatSectors && needDifat == difatSectors)
            break;
        fatSectors = needFat;
        difatSectors = needDifat;
    }
    // Sector layout: stream sectors first, then the one directory sector, then the FAT, then the
    // DIFAT.
    const quint32 directorySector = streamSectors;
    const quint32 firstFat = directorySector + 1;
    const quint32 firstDifat = firstFat + fatSectors;

    QByteArray out(kSector, '\0');
    const char signature[] = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";
    memcpy(out.data(), signature, 8);
    // Minor version 0x3E, major version 3, byte-order mark, 512-byte sectors (shift 9), 64-byte
    // mini sectors (shift 6).
    put16(out, 24, 0x003E);
    put16(out, 26, 0x0003);
    put16(out, 28, 0xFFFE);
    put16(out, 30, 9);
    put16(out, 32, 6);
    put32(out, 44, fatSectors);
    put32(out, 48, directorySector);
    put32(out, 56, kMiniStreamCutoff);
    put32(out, 60, kEndOfChain);
    put32(out, 68, difatSectors ? firstDifat : kEndOfChain);
    put32(out, 72, difatSectors);
    for (quint32 i = 0; i < 109; ++i)
        put32(out, 76 + i * 4, i < fatSectors ? firstFat + i : kFree);

    out.append(stream);
    out.append(QByteArray(streamSectors * kSector - size, '\0'));

    // The root's child 1 is the stream entry; it has no mini stream, so its start is end of chain
    // and its size is 0. Four entries fill the one directory sector.
    QByteArray directory = directoryEntry(QStringLiteral("Root Entry"), 5, 1, kEndOfChain, 0);
    directory += directoryEntry(streamName, 2, kNoStream, 0, size);
    directory += directoryEntry({}, 0, kNoStream, 0, 0);
    directory += directoryEntry({}, 0, kNoStream, 0, 0);
    out.append(directory);

    QByteArray fat(fatSectors * kSector, '\0');
    for (quint32 i = 0; i < fatSectors * kPerFat; ++i) {
        quint32 entry = kFree;
        if (i < streamSectors)
            entry = i + 1 == streamSectors ? kEndOfChain : i + 1;
        else if (i == directorySector)
            entry = kEndOfChain;
        else if (i >= firstFat && i < firstDifat)
            entry = kFatSector;
        else if (i >= firstDifat && i < firstDifat + difatSectors)
            entry = kDifatSector;
        put32(fat, i * 4, entry);
    }
    out.append(fat);

    for (quint32 d = 0; d < difatSectors; ++d) {
        QByteArray sector(kSector, '\0');
        for (quint32 i = 0; i < 127; ++i) {
            const quint32 fatIndex = 109 + d * 127 + i;
            put32(sector, i * 4, fatIndex < fatSectors ? firstFat + fatIndex : kFree);
        }
        // The last 4 bytes of each DIFAT sector link to the next DIFAT sector.
        put32(sector, 508, d + 1 < difatSectors ? firstDifat + d + 1 : kEndOfChain);
        out.append(sector);
    }
    return out;
}

} // namespace qlkb::workbook
