/*
 * Reads a zip file held in memory by way of its central directory. parse() finds the end record at
 * the back, turns the directory into a member list and takes over the bytes; read() then looks a
 * member up, locates its data through the local header and returns it stored or inflated. Sizes,
 * method and checksum come from the directory, and each size is checked against the buffer or the
 * limit before memory is allocated for the result.
 */
#include "ZipArchive.h"

#include <QtEndian>

#include <zlib.h>

namespace platform::sheetio {

namespace {

constexpr quint32 LocalSignature = 0x04034b50;
constexpr quint32 CentralSignature = 0x02014b50;
constexpr quint32 EndSignature = 0x06054b50;
constexpr int EndRecordSize = 22;
constexpr int CentralHeaderSize = 46;
constexpr int LocalHeaderSize = 30;

Error damaged(const QString& what)
{
    return makeError(QStringLiteral("the workbook archive is damaged: ") + what);
}

} // namespace

// Tests only the first four bytes, so a true result does not promise that parse() will succeed.
bool ZipArchive::hasSignature(const QByteArray& data)
{
    return data.size() >= 4 && qFromLittleEndian<quint32>(data.constData()) == LocalSignature;
}

Result<ZipArchive> ZipArchive::parse(QByteArray data)
{
    // The end record sits in the last 22 bytes plus at most a 64 KiB comment.
    qsizetype end = -1;
    // Clamped at 0 for files shorter than the search window. With fewer than 22 bytes the start
    // position is negative, the loop does not run and the directory counts as missing.
    const qsizetype lowest = std::max<qsizetype>(0, data.size() - EndRecordSize - 0xFFFF);
    // Runs backwards from the position the record has when no comment follows it: 978 in a file of
    // 1000 bytes.
    for (qsizetype pos = data.size() - EndRecordSize; pos >= lowest; --pos) {
        if (qFromLittleEndian<quint32>(data.constData() + pos) == EndSignature) {
            end = pos;
            break;
        }
    }
    if (end < 0)
        return damaged(QStringLiteral("the archive directory is missing (the file is cut short?)"));

    const char* e = data.constData() + end;
    const quint16 count = qFromLittleEndian<quint16>(e + 10);
    const quint32 dirSize = qFromLittleEndian<quint32>(e + 12);
    const quint32 dirOffset = qFromLittleEndian<quint32>(e + 16);
    // The sum is taken in 64 bits, because two 32-bit values could wrap around and slip under the
    // limit.
    if (static_cast<qint64>(dirOffset) + dirSize > end)
        return damaged(QStringLiteral("the archive directory lies outside the file"));

    ZipArchive zip;
    qsizetype pos = dirOffset;
    for (int i = 0; i < count; ++i) {
        // Checked on every round before the header is read. The extra and comment lengths added
        // below are not checked there, so a step too far is caught here.
        if (pos + CentralHeaderSize > end || qFromLittleEndian<quint32>(data.constData() + pos) != CentralSignature)
            return damaged(QStringLiteral("an archive directory entry is broken"));
        const char* c = data.constData() + pos;
        Member m;
        const quint16 flags = qFromLittleEndian<quint16>(c + 8);
        m.method = qFromLittleEndian<quint16>(c + 10);
        m.crc = qFromLittleEndian<quint32>(c + 16);
        m.compressedSize = qFromLittleEndian<quint32>(c + 20);
        m.size = qFromLittleEndian<quint32>(c + 24);
        const quint16 nameLength = qFromLittleEndian<quint16>(c + 28);
        const quint16 extraLength = qFromLittleEndian<quint16>(c + 30);
        const quint16 commentLength = qFromLittleEndian<quint16>(c + 32);
        m.localOffset = qFromLittleEndian<quint32>(c + 42);
        if (pos + CentralHeaderSize + nameLength > end)
            return damaged(QStringLiteral("an archive member name is cut short"));
        // Bit 0 of the flags marks an encrypted member. One such member refuses the whole archive.
        if (flags & 0x0001)
            return makeError(QStringLiteral("the workbook is protected by a password"));
        m.name = QString::fromUtf8(c + CentralHeaderSize, nameLength);
        zip.m_members.push_back(std::move(m));
        pos += CentralHeaderSize + nameLength + extraLength + commentLength;
    }
    // Moved only after the loop, since the header pointers above refer to these bytes.
    zip.m_data = std::move(data);
    return zip;
}

// Returns the first match, so of two members with the same name the earlier directory entry wins.
// The pointer refers into m_members and lives as long as that list is unchanged.
const ZipArchive::Member* ZipArchive::find(const QString& name) const
{
    for (const Member& m : m_members) {
        if (m.name.compare(name, Qt::CaseInsensitive) == 0)
            return &m;
    }
    return nullptr;
}

bool ZipArchive::contains(const QString& name) const
{
    return find(name) != nullptr;
}

Result<QByteArray> ZipArchive::read(const QString& name, qint64 limit) const
{
    const Member* m = find(name);
    if (!m)
        return makeError(QStringLiteral("the workbook has no part \"%1\"").arg(name));
    // Widened to 64 bits so that the additions below cannot overflow.
    const qint64 local = m->localOffset;
    if (local + LocalHeaderSize > m_data.size() ||
        qFromLittleEndian<quint32>(m_data.constData() + local) != LocalSignature)
        return damaged(QStringLiteral("the member \"%1\" is broken").arg(name));
    // The local header has its own name and extra lengths, and the extra field may differ from the
    // directory's, so the data start must be computed from these.
    const quint16 nameLength = qFromLittleEndian<quint16>(m_data.constData() + local + 26);
    const quint16 extraLength = qFromLittleEndian<quint16>(m_data.constData() + local + 28);
    const qint64 start = local + LocalHeaderSize + nameLength + extraLength;
    if (start + m->compressedSize > m_data.size())
        return damaged(QStringLiteral("the member \"%1\" is cut short").arg(name));
    if (m->size > limit)
        return damaged(QStringLiteral("the member \"%1\" is too large").arg(name));
    // At 5 MiB, 5242880 / 100 gives 52428, so a member compressed to fewer than 52428 bytes is
    // refused. Up to 4 MiB the ratio is not looked at.
    if (m->size > FreeExpansionBytes && m->size / MaxExpansion > m->compressedSize)
        return damaged(QStringLiteral("the member \"%1\" would inflate %2 bytes to %3 bytes, far more than a "
                                      "workbook holds")
                           .arg(name)
                           .arg(m->compressedSize)
                           .arg(m->size));

    QByteArray out;
    const auto* in = reinterpret_cast<const Bytef*>(m_data.constData() + start);
    if (m->method == 0) {
        if (m->compressedSize != m->size)
            return damaged(QStringLiteral("the member \"%1\" has inconsistent sizes").arg(name));
        out = QByteArray(m_data.constData() + start, m->size);
    } else if (m->method == 8) {
        // The output has exactly the declared size, so inflate() cannot write beyond it whatever
        // the stream contains.
        out.resize(m->size);
        z_stream z{};
        // Negative window bits select a raw deflate stream; zip members carry no zlib header or
        // trailer.
        if (inflateInit2(&z, -MAX_WBITS) != Z_OK)
            return makeError(QStringLiteral("cannot start decompression"));
        z.next_in = const_cast<Bytef*>(in);
        z.avail_in = m->compressedSize;
        z.next_out = reinterpret_cast<Bytef*>(out.data());
        z.avail_out = m->size;
        const int rc = inflate(&z, Z_FINISH);
        const uLong produced = z.total_out;
        inflateEnd(&z);
        // Both tests are needed: the stream must reach its end, and it must have filled the whole
        // declared size. Otherwise the tail of the buffer would hold bytes nobody wrote.
        if (rc != Z_STREAM_END || produced != m->size)
            return damaged(QStringLiteral("the member \"%1\" does not decompress").arg(name));
    } else {
        return makeError(QStringLiteral("the member \"%1\" uses an unknown compression").arg(name));
    }
    const uLong crc = crc32(0L, reinterpret_cast<const Bytef*>(out.constData()), static_cast<uInt>(out.size()));
    if (crc != m->crc)
        return damaged(QStringLiteral("the member \"%1\" fails its checksum").arg(name));
    return out;
}

} // namespace platform::sheetio
