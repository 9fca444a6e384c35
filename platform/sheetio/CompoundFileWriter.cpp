/*
 * Lays out a whole compound file in one zero-filled buffer: header, stream, one directory sector,
 * allocation table and, for large streams, the sectors that index the table. The sector counts are
 * settled first, because each region's start follows from the sizes before it and the header
 * records them. Header, directory and table are then filled in place.
 */
#include "CompoundFileWriter.h"

#include "CompoundFileFormat.h"

#include <QtEndian>

#include <cstring>
#include <vector>

namespace platform::sheetio {

namespace {

using namespace cfb;

constexpr int SectorSize = 1 << SectorShift;
constexpr int EntriesPerSector = SectorSize / 4;

void put16(char* p, quint16 v)
{
    qToLittleEndian(v, p);
}

void put32(char* p, quint32 v)
{
    qToLittleEndian(v, p);
}

qsizetype sectorsFor(qsizetype bytes)
{
    return (bytes + SectorSize - 1) / SectorSize;
}

void directoryEntry(char* e, const QString& name, EntryType type, quint32 child, quint32 start, quint32 size)
{
    std::memset(e, 0, DirectoryEntrySize);
    // The 64-byte name field keeps two bytes for a terminating zero, which the memset supplies, so
    // longer names are cut to 31 UTF-16 units.
    const qsizetype chars = std::min<qsizetype>(name.size(), 31);
    for (qsizetype i = 0; i < chars; ++i)
        put16(e + 2 * i, name[i].unicode());
    // The length is in bytes and includes the terminator: the 10 characters of "Root Entry" give
    // 22. An unused entry has length 0.
    put16(e + 0x40, static_cast<quint16>(chars ? 2 * (chars + 1) : 0));
    e[0x42] = static_cast<char>(type);
    e[0x43] = 1; // black: a tree of one node per level needs no balancing
    put32(e + 0x44, NoStream);
    put32(e + 0x48, NoStream);
    put32(e + 0x4C, child);
    put32(e + 0x74, start);
    put32(e + 0x78, size);
}

} // namespace

QByteArray writeCompoundFile(const QString& streamName, QByteArray stream)
{
    // An empty stream is padded too, so it still owns sectors and its start at sector 0 is valid.
    // Exactly 4096 bytes need no padding.
    if (static_cast<quint32>(stream.size()) < MiniStreamCutoff)
        stream.append(QByteArray(MiniStreamCutoff - stream.size(), '\0'));

    // Sectors in file order: the stream, the directory, the allocation
    // table, then the sectors that index the table beyond the header's 109.
    const qsizetype streamSectors = sectorsFor(stream.size());
    const qsizetype directorySectors = 1;
    qsizetype fatSectors = 0;
    qsizetype difatSectors = 0;
    // Table sectors need table entries themselves, so the counts are recomputed until they stop
    // changing. For 4096 bytes, 8 + 1 sectors need 1 table sector, the new total of 10 still needs
    // 1, and the loop ends.
    for (;;) {
        const qsizetype total = streamSectors + directorySectors + fatSectors + difatSectors;
        const qsizetype needFat = (total + EntriesPerSector - 1) / EntriesPerSector;
        // Rounds (needFat - 109) / 127 up, as one of a sector's 128 slots is the link: 110 table
        // sectors need 1 index sector, 237 need 2.
        const qsizetype needDifat = needFat > HeaderDifatEntries
                                        ? (needFat - HeaderDifatEntries + EntriesPerSector - 2) / (EntriesPerSector - 1)
                                        : 0;
        if (needFat == fatSectors && needDifat == difatSectors)
            break;
        fatSectors = needFat;
        difatSectors = needDifat;
    }
    const quint32 directoryStart = static_cast<quint32>(streamSectors);
    const quint32 fatStart = directoryStart + directorySectors;
    const quint32 difatStart = fatStart + static_cast<quint32>(fatSectors);
    const qsizetype totalSectors = streamSectors + directorySectors + fatSectors + difatSectors;

    QByteArray out(HeaderSize + totalSectors * SectorSize, '\0');
    char* h = out.data();
    std::memcpy(h, Signature, sizeof Signature);
    put16(h + 0x18, 0x003E);
    put16(h + 0x1A, 0x0003);
    put16(h + 0x1C, 0xFFFE);
    put16(h + 0x1E, SectorShift);
    put16(h + 0x20, MiniSectorShift);
    put32(h + 0x2C, static_cast<quint32>(fatSectors));
    put32(h + 0x30, directoryStart);
    put32(h + 0x38, MiniStreamCutoff);
    // No mini-stream table exists, because the padding keeps the stream out of mini sectors.
    put32(h + 0x3C, EndOfChain);
    put32(h + 0x44, difatSectors ? difatStart : EndOfChain);
    put32(h + 0x48, static_cast<quint32>(difatSectors));
    for (int i = 0; i < HeaderDifatEntries; ++i)
        put32(h + 0x4C + 4 * i, i < fatSectors ? fatStart + i : FreeSector);

    const auto sector = [&](qsizetype index) { return out.data() + HeaderSize + index * SectorSize; };
    std::memcpy(sector(0), stream.constData(), stream.size());

    char* dir = sector(directoryStart);
    directoryEntry(dir, QStringLiteral("Root Entry"), RootEntry, 1, EndOfChain, 0);
    directoryEntry(dir + DirectoryEntrySize, streamName, StreamEntry, NoStream, 0, static_cast<quint32>(stream.size()));
    for (int i = 2; i < SectorSize / DirectoryEntrySize; ++i)
        directoryEntry(dir + i * DirectoryEntrySize, QString(), EmptyEntry, NoStream, 0, 0);

    // Entries past the last real sector stay FreeSector. Each stream sector links to the following
    // one, so 8 sectors read 1 to 7 and then EndOfChain.
    std::vector<quint32> fat(fatSectors * EntriesPerSector, FreeSector);
    for (qsizetype s = 0; s < streamSectors; ++s)
        fat[s] = s + 1 < streamSectors ? static_cast<quint32>(s + 1) : EndOfChain;
    fat[directoryStart] = EndOfChain;
    for (qsizetype s = 0; s < fatSectors; ++s)
        fat[fatStart + s] = FatSector;
    for (qsizetype s = 0; s < difatSectors; ++s)
        fat[difatStart + s] = DifatSector;
    for (size_t i = 0; i < fat.size(); ++i)
        put32(sector(fatStart) + 4 * i, fat[i]);

    // Each DIFAT sector lists 127 more allocation sectors and links to the next.
    qsizetype listed = HeaderDifatEntries;
    for (qsizetype d = 0; d < difatSectors; ++d) {
        char* s = sector(difatStart + d);
        for (int i = 0; i < EntriesPerSector - 1; ++i, ++listed)
            put32(s + 4 * i, listed < fatSectors ? fatStart + static_cast<quint32>(listed) : FreeSector);
        put32(s + 4 * (EntriesPerSector - 1),
              d + 1 < difatSectors ? difatStart + static_cast<quint32>(d + 1) : EndOfChain);
    }
    return out;
}

} // namespace platform::sheetio
