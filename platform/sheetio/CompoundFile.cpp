/*
 * Opens a compound file held in memory and hands out its streams by name. The parse() method
 * checks the header, gathers the allocation table, then follows chains through it to load the
 * directory, the small-stream table and the mini stream; the order matters, as each step reads
 * through what earlier ones stored. Later, stream() finds an entry and picks the table and the
 * data to walk by its size. Both rely on readChain(), which turns loops, bad sector numbers and
 * short data into errors.
 */
#include "CompoundFile.h"

#include "CompoundFileFormat.h"

#include <QtEndian>

#include <cstring>

namespace platform::sheetio {

namespace {

using namespace cfb;

quint16 u16(const char* p)
{
    return qFromLittleEndian<quint16>(p);
}

quint32 u32(const char* p)
{
    return qFromLittleEndian<quint32>(p);
}

Error corrupt(const QString& what)
{
    return makeError(QStringLiteral("the workbook container is damaged: ") + what);
}

} // namespace

bool CompoundFile::hasSignature(const QByteArray& data)
{
    return data.size() >= 8 && std::memcmp(data.constData(), Signature, 8) == 0;
}

Result<CompoundFile> CompoundFile::parse(QByteArray data)
{
    if (!hasSignature(data))
        return makeError(QStringLiteral("not a compound file"));
    if (data.size() < HeaderSize)
        return corrupt(QStringLiteral("the header is cut short"));

    CompoundFile file;
    const char* h = data.constData();
    const int sectorShift = u16(h + 0x1E);
    const int miniShift = u16(h + 0x20);
    // Checking the shifts first bounds the arithmetic below: sectors are 512 or 4096 bytes, mini
    // sectors 64.
    if ((sectorShift != 9 && sectorShift != 12) || miniShift != 6)
        return corrupt(QStringLiteral("unknown sector size"));
    file.m_sectorSize = 1 << sectorShift;
    file.m_miniSectorSize = 1 << miniShift;
    file.m_miniCutoff = u32(h + 0x38);
    const quint32 fatSectors = u32(h + 0x2C);
    const quint32 firstDirSector = u32(h + 0x30);
    const quint32 firstMiniFat = u32(h + 0x3C);
    const quint32 miniFatSectors = u32(h + 0x40);
    quint32 difatSector = u32(h + 0x44);
    const quint32 difatSectors = u32(h + 0x48);

    // Counts the sectors after the header, with a cut-short last one included: 1600 bytes in
    // 512-byte sectors leave 1088 after the header, which makes 3.
    const qint64 sectorCount = (data.size() - file.m_sectorSize + file.m_sectorSize - 1) / file.m_sectorSize;
    const auto sectorOffset = [&](quint32 sector) -> qint64 {
        // The header takes the place of one sector, so sector 0 starts at 512 when sectors are 512
        // bytes.
        return (static_cast<qint64>(sector) + 1) * file.m_sectorSize;
    };
    // Demands a whole sector, so allocation sectors may not be cut short, unlike the last sector
    // of a stream in readChain().
    const auto sectorInFile = [&](quint32 sector) {
        return static_cast<qint64>(sector) < sectorCount && sectorOffset(sector) + file.m_sectorSize <= data.size();
    };
    // Bounds the lists and the reserve below by the real file size, whatever the header claims.
    if (fatSectors > static_cast<quint64>(sectorCount))
        return corrupt(QStringLiteral("more allocation sectors than the file holds"));

    // The allocation table's own sectors: 109 in the header, the rest in a chain of DIFAT sectors.
    std::vector<quint32> fatSectorList;
    for (int i = 0; i < HeaderDifatEntries && fatSectorList.size() < fatSectors; ++i)
        fatSectorList.push_back(u32(h + 0x4C + 4 * i));
    // The last number in a DIFAT sector links to the next one, which leaves 127 entries of 128 in
    // a 512-byte sector.
    const int perDifat = file.m_sectorSize / 4 - 1;
    for (quint32 n = 0; n < difatSectors && fatSectorList.size() < fatSectors; ++n) {
        if (!sectorInFile(difatSector))
            return corrupt(QStringLiteral("an allocation index sector lies outside the file"));
        const char* s = data.constData() + sectorOffset(difatSector);
        for (int i = 0; i < perDifat && fatSectorList.size() < fatSectors; ++i)
            fatSectorList.push_back(u32(s + 4 * i));
        difatSector = u32(s + 4 * perDifat);
    }
    if (fatSectorList.size() < fatSectors)
        return corrupt(QStringLiteral("the allocation table is incomplete"));

    const int perSector = file.m_sectorSize / 4;
    file.m_fat.reserve(fatSectorList.size() * perSector);
    for (quint32 sector : fatSectorList) {
        if (!sectorInFile(sector))
            return corrupt(QStringLiteral("an allocation sector lies outside the file"));
        const char* s = data.constData() + sectorOffset(sector);
        for (int i = 0; i < perSector; ++i)
            file.m_fat.push_back(u32(s + 4 * i));
    }
    // The lambdas above refer to data, so they must not be called after this move; m_data is the
    // source from here on.
    file.m_data = std::move(data);

    // The directory has no size of its own: follow its chain to the end.
    auto directory = file.readChain(file.m_fat, firstDirSector, 0, file.m_data, file.m_sectorSize, file.m_sectorSize);
    if (!directory)
        return directory.error();
    const QByteArray& dir = directory.value();
    for (qsizetype off = 0; off + DirectoryEntrySize <= dir.size(); off += DirectoryEntrySize) {
        const char* e = dir.constData() + off;
        Entry entry;
        entry.type = static_cast<unsigned char>(e[0x42]);
        if (entry.type == 0)
            continue;
        // The stored length counts bytes and includes the closing zero character: 18 bytes make
        // the 8 characters of "Workbook". The cap of 64 keeps the reads inside the entry's name
        // field.
        const int nameBytes = std::min<int>(u16(e + 0x40), 64);
        const int nameChars = nameBytes >= 2 ? nameBytes / 2 - 1 : 0;
        for (int i = 0; i < nameChars; ++i)
            entry.name.append(QChar(u16(e + 2 * i)));
        entry.start = u32(e + 0x74);
        // With 512-byte sectors only the low 32 bits of the size count; the high half may hold
        // leftovers.
        entry.size = sectorShift == 9 ? u32(e + 0x78) : qFromLittleEndian<quint64>(e + 0x78);
        file.m_entries.push_back(std::move(entry));
    }
    // Unused entries were dropped above, so the root must be the first one kept; the mini stream
    // is found through it.
    if (file.m_entries.empty() || file.m_entries.front().type != 5)
        return corrupt(QStringLiteral("the root entry is missing"));

    // Small streams live in the mini stream, which the root entry holds.
    if (miniFatSectors > 0) {
        auto miniFat = file.readChain(file.m_fat,
                                      firstMiniFat,
                                      static_cast<quint64>(miniFatSectors) * file.m_sectorSize,
                                      file.m_data,
                                      file.m_sectorSize,
                                      file.m_sectorSize);
        if (!miniFat)
            return miniFat.error();
        for (qsizetype i = 0; i + 4 <= miniFat.value().size(); i += 4)
            file.m_miniFat.push_back(u32(miniFat.value().constData() + i));
        const Entry& root = file.m_entries.front();
        auto mini =
            file.readChain(file.m_fat, root.start, root.size, file.m_data, file.m_sectorSize, file.m_sectorSize);
        if (!mini)
            return mini.error();
        file.m_miniStream = std::move(mini.value());
    }
    return file;
}

// The table, source and base offset must belong together: m_fat goes with m_data and a base of one
// sector to pass the header, m_miniFat with m_miniStream and a base of 0.
Result<QByteArray> CompoundFile::readChain(const std::vector<quint32>& table,
                                           quint32 start,
                                           quint64 size,
                                           const QByteArray& source,
                                           int sectorSize,
                                           qint64 baseOffset) const
{
    // size 0 means "to the end of the chain". A chain longer than the table
    // has entries must loop.
    QByteArray out;
    // Comes before the reserve, so a damaged size cannot ask for more memory than the file itself
    // takes.
    if (size > static_cast<quint64>(source.size()))
        return corrupt(QStringLiteral("a stream is larger than the file"));
    if (size)
        out.reserve(static_cast<qsizetype>(size));
    quint32 sector = start;
    size_t steps = 0;
    // With a known size the walk ends once enough bytes are gathered, even if the chain goes on;
    // without one, only the end mark stops it.
    while (sector != EndOfChain && (size == 0 || static_cast<quint64>(out.size()) < size)) {
        if (sector == FreeSector || sector >= table.size() || ++steps > table.size())
            return corrupt(QStringLiteral("a sector chain is broken"));
        const qint64 offset = baseOffset + static_cast<qint64>(sector) * sectorSize;
        if (offset < 0 || offset + sectorSize > source.size()) {
            // The last sector of a file may be cut short by writers that do
            // not pad it; take what is there when it covers the stream's end.
            if (offset < source.size() && size && static_cast<quint64>(out.size() + (source.size() - offset)) >= size) {
                // For a 1000-byte stream in 512-byte sectors, the second sector needs just 488
                // bytes to be present.
                out.append(source.constData() + offset, source.size() - offset);
                break;
            }
            return corrupt(QStringLiteral("a sector lies outside the file"));
        }
        out.append(source.constData() + offset, sectorSize);
        sector = table[sector];
    }
    if (size) {
        if (static_cast<quint64>(out.size()) < size)
            return corrupt(QStringLiteral("a stream is cut short"));
        // Sectors are appended whole, so a 1000-byte stream arrives as 1024 bytes and loses the
        // last 24 here.
        out.truncate(static_cast<qsizetype>(size));
    }
    return out;
}

Result<QByteArray> CompoundFile::stream(const QString& name) const
{
    for (const Entry& e : m_entries) {
        // Type 2 marks a stream, so storages and the root are passed over; the first matching name
        // wins, whatever its case.
        if (e.type != 2 || e.name.compare(name, Qt::CaseInsensitive) != 0)
            continue;
        // Must be answered here, because readChain() takes size 0 to mean the whole chain.
        if (e.size == 0)
            return QByteArray();
        // Streams below the cutoff sit in the mini stream. If parse() loaded none, its size is 0
        // and readChain() reports an error.
        if (e.size < m_miniCutoff)
            return readChain(m_miniFat, e.start, e.size, m_miniStream, m_miniSectorSize, 0);
        return readChain(m_fat, e.start, e.size, m_data, m_sectorSize, m_sectorSize);
    }
    return makeError(QStringLiteral("the workbook has no stream \"%1\"").arg(name));
}

} // namespace platform::sheetio
