/*
 * Reads, changes and creates dBase and FoxPro tables straight through file descriptors. open()
 * turns the header into a field list of byte offsets, which value() and encode() use to convert
 * record bytes to QVariants and back; text passes through the code page, and memo fields lead on
 * to a second file. A change to an open table takes a one-byte lock, reads the header again and
 * checks that the path still names the open file before writing. append() also saves what it may
 * change and puts it back on failure. Readers go by the record count last read, until a refresh or
 * a write renews it.
 */
#include "DbfTable.h"

#include "platform/gbk/Gbk.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QTime>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::dbf {

namespace {

constexpr int HeaderSize = 32;
constexpr int DescriptorSize = 32;
// Visual FoxPro headers keep this many bytes behind the end marker of the field list. They count
// towards the header length, so the first record starts after them.
constexpr int VfpBacklinkSize = 263;
constexpr int FptHeaderSize = 512;
// Assumed for .dbt files; the block size of an .fpt file is read from its header instead.
constexpr int DbtBlockSize = 512;
// Memo values larger than this are taken for a lying memo file.
constexpr quint32 MaxMemoLength = 256u * 1024 * 1024;
// The byte our writers lock: far beyond any real table, as FoxPro's own
// lock offsets are, so that reading the file is never blocked.
constexpr off_t WriteLockOffset = 0x7FFFFFFE;

// The bytes go through quint8 first because plain char may be signed: 0x81 would widen to a
// negative number and set all the higher bits. Bytes 0x81 0x01 give 0x0181 = 385.
quint16 le16(const char* p)
{
    return static_cast<quint16>(static_cast<quint8>(p[0]) | (static_cast<quint8>(p[1]) << 8));
}

quint32 le32(const char* p)
{
    return static_cast<quint32>(le16(p)) | (static_cast<quint32>(le16(p + 2)) << 16);
}

// The .fpt file stores its numbers high byte first, against the low-first order of the table and
// of .dbt files. Read with the wrong function, the bytes 00 00 00 08 give 134217728 instead of 8.
quint32 be32(const char* p)
{
    return (static_cast<quint32>(static_cast<quint8>(p[0])) << 24) |
           (static_cast<quint32>(static_cast<quint8>(p[1])) << 16) |
           (static_cast<quint32>(static_cast<quint8>(p[2])) << 8) | static_cast<quint32>(static_cast<quint8>(p[3]));
}

void putLe16(char* p, quint16 v)
{
    p[0] = static_cast<char>(v & 0xFF);
    p[1] = static_cast<char>(v >> 8);
}

void putLe32(char* p, quint32 v)
{
    putLe16(p, static_cast<quint16>(v & 0xFFFF));
    putLe16(p + 2, static_cast<quint16>(v >> 16));
}

void putBe32(char* p, quint32 v)
{
    p[0] = static_cast<char>(v >> 24);
    p[1] = static_cast<char>((v >> 16) & 0xFF);
    p[2] = static_cast<char>((v >> 8) & 0xFF);
    p[3] = static_cast<char>(v & 0xFF);
}

bool isVfp(Version v)
{
    return v == Version::VisualFoxPro || v == Version::VisualFoxProAutoinc;
}

// Has to pass before the byte is cast to Version: later code picks layouts by comparing versions,
// and an unlisted value would fall into the dBase branches unnoticed.
bool knownVersion(quint8 b)
{
    return b == 0x03 || b == 0x30 || b == 0x31 || b == 0x83 || b == 0xF5;
}

// Memo-backed fields of a version: M and G always, B in dBase tables.
bool isMemoField(const FieldDef& f, Version v)
{
    return f.type == 'M' || f.type == 'G' || (f.type == 'B' && !isVfp(v));
}

// Runs pread or pwrite until the whole range is done; short transfers and
// interrupted calls continue, an end of file or error fails.
template <typename Buffer, typename Io> bool transferAll(Io io, int fd, Buffer buf, size_t size, off_t offset)
{
    // If 60 of 100 bytes arrive, the next call asks for 40 at offset + 60. An empty range succeeds
    // without a call, which append and undoAppend rely on when there are no old bytes to keep.
    while (size > 0) {
        const ssize_t n = io(fd, buf, size, offset);
        if (n < 0 && errno == EINTR)
            continue;
        // A result of 0 must fail too: nothing has moved, so the loop would repeat the same
        // request for ever.
        if (n <= 0)
            return false;
        buf += n;
        size -= static_cast<size_t>(n);
        offset += n;
    }
    return true;
}

bool preadAll(int fd, char* buf, size_t size, off_t offset)
{
    return transferAll(::pread, fd, buf, size, offset);
}

bool pwriteAll(int fd, const char* buf, size_t size, off_t offset)
{
    return transferAll(::pwrite, fd, buf, size, offset);
}

// -1 stands for a failed fstat. readHeader rejects it through its minimum size; writeMemo and
// append test for it before they write anything.
off_t fileSize(int fd)
{
    struct stat st
    {
    };
    return ::fstat(fd, &st) == 0 ? st.st_size : -1;
}

// Reads errno, so it has to run before another system call can overwrite it.
QString osError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

// Path of the memo file beside a table, in whatever case it exists.
QString memoPathFor(const QString& tablePath, Version v)
{
    // completeBaseName drops only the last suffix: stock.old.dbf leads to stock.old.fpt. The
    // lower-case suffix is tried before the upper-case one, and when neither exists the lower-case
    // path is returned, so that the failing open can name it.
    const QFileInfo info(tablePath);
    const QString ext = (v == Version::DBase3Memo) ? QStringLiteral("dbt") : QStringLiteral("fpt");
    const QString base = info.completeBaseName();
    for (const QString& candidate : {ext, ext.toUpper()}) {
        const QString p = info.dir().filePath(base + QLatin1Char('.') + candidate);
        if (QFileInfo::exists(p))
            return p;
    }
    return info.dir().filePath(base + QLatin1Char('.') + ext);
}

// Cuts the text to ten characters, so a date followed by a time counts as its date: "2024-03-05
// 10:30:00" gives 5 March 2024. The formats are tried in order, those with two-digit months and
// days first; 2024/3/5 is taken by the fourth.
std::optional<QDate> parseDate(QString text)
{
    text = text.trimmed();
    if (text.size() > 10)
        text = text.left(10);
    for (const QString& format : {QStringLiteral("yyyy-MM-dd"),
                                  QStringLiteral("yyyy/MM/dd"),
                                  QStringLiteral("yyyyMMdd"),
                                  QStringLiteral("yyyy/M/d"),
                                  QStringLiteral("yyyy-M-d")}) {
        const QDate d = QDate::fromString(text, format);
        if (d.isValid())
            return d;
    }
    return std::nullopt;
}

std::optional<QDateTime> parseDateTime(const QVariant& value)
{
    if (value.metaType().id() == QMetaType::QDateTime)
        return value.toDateTime();
    if (value.metaType().id() == QMetaType::QDate)
        return QDateTime(value.toDate(), QTime(0, 0));
    const QString text = value.toString().trimmed();
    for (const QString& format : {QStringLiteral("yyyy-MM-dd HH:mm:ss"),
                                  QStringLiteral("yyyy-MM-ddTHH:mm:ss"),
                                  QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"),
                                  QStringLiteral("yyyy/MM/dd H:mm:ss"),
                                  QStringLiteral("yyyy/M/d H:mm:ss"),
                                  QStringLiteral("yyyy-MM-dd H:mm:ss")}) {
        const QDateTime dt = QDateTime::fromString(text, format);
        if (dt.isValid())
            return dt;
    }
    // Only a text of at most ten characters may stand for midnight of its date. parseDate cuts
    // longer ones, so without the length test "2024-03-05 99:00:00" would lose its bad time and be
    // stored as midnight.
    if (const auto d = parseDate(text); d && text.size() <= 10)
        return QDateTime(*d, QTime(0, 0));
    return std::nullopt;
}

} // namespace

// Holds the table's write lock for one write.
class Table::Lock
{
public:
    // Waits until the byte is free. The lock belongs to the open file description, not to the
    // process, so two Table objects of one program exclude each other as well. It holds back only
    // programs that lock the same byte. The descriptor must be open for writing, or the write lock
    // is refused; callers therefore run checkWritable first.
    explicit Lock(int fd)
        : m_fd(fd)
    {
        // The empty braces zero the struct, which matters: this kind of lock requires l_pid to be
        // 0.
        struct flock fl
        {
        };
        fl.l_type = F_WRLCK;
        fl.l_whence = SEEK_SET;
        fl.l_start = WriteLockOffset;
        fl.l_len = 1;
        int rc;
        do {
            rc = ::fcntl(m_fd, F_OFD_SETLKW, &fl);
        } while (rc < 0 && errno == EINTR);
        m_locked = rc == 0;
        if (!m_locked)
            m_error = osError();
    }
    // Runs when the writing method returns, so the undo of a failed append still happens under the
    // lock. The descriptor must stay open until then.
    ~Lock()
    {
        if (!m_locked)
            return;
        struct flock fl
        {
        };
        fl.l_type = F_UNLCK;
        fl.l_whence = SEEK_SET;
        fl.l_start = WriteLockOffset;
        fl.l_len = 1;
        ::fcntl(m_fd, F_OFD_SETLK, &fl);
    }
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;

    bool locked() const { return m_locked; }
    const QString& error() const { return m_error; }

private:
    int m_fd;
    bool m_locked = false;
    QString m_error;
};

// The type a column announces, without looking at a record. Dates and date-times are strings,
// because value() formats them as text. A single value may differ: an N field of 0 decimals
// announces LongLong, yet stored digits with a point come back as a double, and a null is an
// invalid QVariant.
QMetaType::Type valueType(const FieldDef& field, Version version)
{
    switch (field.type) {
    case 'N':
        return field.decimals == 0 ? QMetaType::LongLong : QMetaType::Double;
    case 'F':
    case 'Y':
        return QMetaType::Double;
    case 'B':
        return isVfp(version) ? QMetaType::Double : QMetaType::QByteArray;
    case 'I':
        return QMetaType::LongLong;
    case 'L':
        return QMetaType::Bool;
    case 'G':
        return QMetaType::QByteArray;
    default:
        return QMetaType::QString;
    }
}

// Either descriptor may be negative: open() drops a half-built table when something fails, and a
// table without memo fields has no memo file open.
Table::~Table()
{
    if (m_fd >= 0)
        ::close(m_fd);
    if (m_memoFd >= 0)
        ::close(m_memoFd);
}

Error Table::error(const QString& what) const
{
    return makeError(QStringLiteral("DBF table %1: %2").arg(m_path, what));
}

// When writing is refused for lack of permission, the file is opened read-only instead; another
// error, such as a missing file, is returned at once. The reason for being read-only is kept
// because checkWritable puts it in its message. A table is handed out only after its header has
// been read and its memo file, if it needs one, opened.
Result<std::unique_ptr<Table>> Table::open(const QString& path, bool readOnly)
{
    std::unique_ptr<Table> t(new Table);
    t->m_path = path;
    const QByteArray native = QFile::encodeName(path);
    if (!readOnly)
        t->m_fd = ::open(native.constData(), O_RDWR | O_CLOEXEC);
    if (t->m_fd < 0) {
        if (!readOnly && errno != EACCES && errno != EROFS && errno != EPERM)
            return t->error(osError());
        t->m_fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC);
        if (t->m_fd < 0)
            return t->error(osError());
        t->m_readOnlyReason =
            readOnly ? QStringLiteral("the table was opened read-only") : QStringLiteral("the file is read-only");
    }
    // The mode that was asked for, not the one obtained. followReplacement opens the new file with
    // it, so a replacement that allows writing makes the table writable again.
    t->m_openedReadOnly = readOnly;
    struct stat st
    {
    };
    if (::fstat(t->m_fd, &st) != 0)
        return t->error(osError());
    t->m_device = static_cast<quint64>(st.st_dev);
    t->m_inode = static_cast<quint64>(st.st_ino);
    const Status header = t->readHeader(true);
    if (!header.ok())
        return header.error();
    return t;
}

// Device and inode together identify a file. A program that saves by renaming a new file into
// place leaves this descriptor on the old one, which still reads normally but no longer bears the
// name. A path that cannot be examined gives false as well.
bool Table::pathNamesOpenFile() const
{
    struct stat st
    {
    };
    if (::stat(QFile::encodeName(m_path).constData(), &st) != 0)
        return false;
    return static_cast<quint64>(st.st_dev) == m_device && static_cast<quint64>(st.st_ino) == m_inode;
}

// Returns false when the path still names the open file and true after moving to a new one. The
// new file is opened and checked in a separate object first, so an error leaves this table as it
// was. Version, header length and record length need no copying, since the comparison has shown
// them equal.
Result<bool> Table::followReplacement()
{
    if (pathNamesOpenFile())
        return false;
    auto opened = open(m_path, m_openedReadOnly);
    if (!opened.ok())
        return opened.error();
    Table& next = *opened.value();
    bool sameFields = next.m_version == m_version && next.m_headerLength == m_headerLength &&
                      next.m_recordLength == m_recordLength && next.m_fields.size() == m_fields.size();
    // What fixes how a record is cut into fields must match. The auto-increment counters are left
    // out, as they move when records are appended.
    for (int i = 0; sameFields && i < m_fields.size(); ++i) {
        const FieldDef& a = m_fields[i];
        const FieldDef& b = next.m_fields[i];
        sameFields = a.name == b.name && a.type == b.type && a.length == b.length && a.decimals == b.decimals &&
                     a.offset == b.offset && a.nullBit == b.nullBit;
    }
    if (!sameFields)
        return error(QStringLiteral("another program replaced the file with a table of other fields; open the "
                                    "table again"));
    // The replacing file's descriptors go with this object; the old ones close with `next`.
    std::swap(m_fd, next.m_fd);
    std::swap(m_memoFd, next.m_memoFd);
    m_memoPath = next.m_memoPath;
    m_device = next.m_device;
    m_inode = next.m_inode;
    m_codePage = next.m_codePage;
    m_recordCount = next.m_recordCount;
    m_memoBlockSize = next.m_memoBlockSize;
    m_nullFlagsOffset = next.m_nullFlagsOffset;
    m_nullFlagsLength = next.m_nullFlagsLength;
    // Copied in spite of the comparison, because counters, steps and descriptor positions were not
    // part of it.
    m_fields = next.m_fields;
    m_readOnlyReason = next.m_readOnlyReason;
    m_decoder.reset();
    // Record numbers read before this point belong to the old file; the raised count marks the
    // break.
    ++m_generation;
    return true;
}

// Called with the lock held. Reading the header again brings the record count up to date: with an
// old count, append would write over records another program has added in the meantime.
Status Table::prepareWrite()
{
    if (const Status h = readHeader(false); !h.ok())
        return h;
    // A write through the old descriptor would succeed, but go into a file that the path no longer
    // names.
    if (!pathNamesOpenFile())
        return error(QStringLiteral("another program replaced or removed the file since the table was read; "
                                    "nothing was written: read the table again"));
    return success();
}

// With first set, parses the whole header and opens the memo file. Without it, the version and the
// two lengths are only compared, and the field list stays, so indexes into it keep their meaning.
// The count is stored at the very end, once the file size has borne it out; after an error the
// previous count remains.
Status Table::readHeader(bool first)
{
    const off_t size = fileSize(m_fd);
    if (size < HeaderSize)
        return error(QStringLiteral("the file is too short to be a DBF table (%1 bytes)").arg(size));
    char head[HeaderSize];
    if (!preadAll(m_fd, head, HeaderSize, 0))
        return error(QStringLiteral("cannot read the header: %1").arg(osError()));
    const quint8 versionByte = static_cast<quint8>(head[0]);
    const quint32 count = le32(head + 4);
    const int headerLength = le16(head + 8);
    const int recordLength = le16(head + 10);

    if (!first) {
        if (static_cast<quint8>(m_version) != versionByte || headerLength != m_headerLength ||
            recordLength != m_recordLength)
            return error(QStringLiteral("the table's structure was changed by another program; open it again"));
    } else {
        if (!knownVersion(versionByte))
            return error(QStringLiteral("not a DBF table this system reads (version byte 0x%1)")
                             .arg(versionByte, 2, 16, QLatin1Char('0')));
        m_version = static_cast<Version>(versionByte);
        m_codePage = static_cast<quint8>(head[29]);
        // The least a table can have is one field: 32 + 32 + 1 = 65 header bytes, and 2 record
        // bytes, the deletion flag and one byte of data.
        if (headerLength < HeaderSize + DescriptorSize + 1 || recordLength < 2)
            return error(QStringLiteral("the header gives impossible sizes (header %1, record %2 bytes)")
                             .arg(headerLength)
                             .arg(recordLength));
        if (headerLength > size)
            return error(QStringLiteral("the file is cut short inside its header"));
        QByteArray header(headerLength, '\0');
        if (!preadAll(m_fd, header.data(), static_cast<size_t>(headerLength), 0))
            return error(QStringLiteral("cannot read the header: %1").arg(osError()));

        const bool vfp = isVfp(m_version);
        int pos = HeaderSize;
        // Byte 0 of a record is the deletion flag, so the first field starts at 1.
        int offset = 1;
        int nullBits = 0;
        bool terminated = false;
        m_fields.clear();
        // Walks the 32-byte descriptors up to the 0x0D marker. What follows the marker, such as
        // the Visual FoxPro backlink area, is not read as a field. A list that runs out without
        // the marker leaves terminated false and is refused below.
        while (pos + 1 <= headerLength) {
            if (header[pos] == '\x0D') {
                terminated = true;
                break;
            }
            if (pos + DescriptorSize > headerLength)
                break;
            const char* d = header.constData() + pos;
            FieldDef f;
            // The name area is 11 bytes, filled up with zeros; the length ends at the first zero,
            // or at 11 if there is none.
            const int nameLength = static_cast<int>(qstrnlen(d, 11));
            f.name = gbk::fromGbkCut(QByteArrayView(d, nameLength)).trimmed();
            f.type = static_cast<char>(QChar::toUpper(static_cast<char32_t>(static_cast<quint8>(d[11]))));
            f.length = static_cast<quint8>(d[16]);
            f.decimals = static_cast<quint8>(d[17]);
            const quint8 flags = vfp ? static_cast<quint8>(d[18]) : 0;
            // A length byte of 44 and a decimals byte of 1 give 44 + 1 * 256 = 300 bytes.
            if (f.type == 'C' && (vfp || m_version == Version::FoxPro2Memo)) {
                // FoxPro keeps the high byte of long character fields in the decimals byte.
                f.length += f.decimals * 256;
                f.decimals = 0;
            }
            f.offset = offset;
            // The position in the file's descriptor list, which differs from the index in m_fields
            // for fields behind the skipped null-flags column. append finds the counter bytes with
            // it.
            f.descriptor = (pos - HeaderSize) / DescriptorSize;
            offset += f.length;
            // The null-flags column is remembered by offset and length but not listed as a field.
            // Its length has already been added to offset, so fields behind it and the sum check
            // below stay right.
            if (f.type == '0') {
                m_nullFlagsOffset = f.offset;
                m_nullFlagsLength = f.length;
                pos += DescriptorSize;
                continue;
            }
            // For several types value() reads a fixed number of bytes, 8 for T and Y for instance,
            // whatever the length says. A wrong length has to stop here, or such a read would run
            // past the field.
            bool lengthOk = true;
            switch (f.type) {
            case 'C':
                lengthOk = f.length >= 1;
                break;
            case 'N':
            case 'F':
                lengthOk = f.length >= 1 && f.length <= 20;
                break;
            case 'D':
            case 'Y':
            case 'T':
                lengthOk = f.length == 8;
                break;
            case 'L':
                lengthOk = f.length == 1;
                break;
            case 'I':
                lengthOk = f.length == 4;
                break;
            case 'B':
                lengthOk = vfp ? f.length == 8 : f.length == 10;
                break;
            case 'M':
            case 'G':
                lengthOk = f.length == 4 || f.length == 10;
                break;
            default:
                return error(QStringLiteral("the field \"%1\" has a type this system does not know (\"%2\")")
                                 .arg(f.name, QString(QLatin1Char(f.type))));
            }
            if (!lengthOk)
                return error(QStringLiteral("the field \"%1\" of type %2 has an impossible length %3")
                                 .arg(f.name, QString(QLatin1Char(f.type)))
                                 .arg(f.length));
            if (f.name.isEmpty())
                return error(QStringLiteral("a field has no name"));
            f.nullable = (flags & 0x02) != 0;
            // Bits go to nullable fields only, in field order: with A and C nullable and B not, A
            // has bit 0 and C has bit 1.
            if (f.nullable)
                f.nullBit = nullBits++;
            f.autoIncrement = f.type == 'I' && (flags & 0x0C) == 0x0C;
            f.nextValue = static_cast<qint32>(le32(d + 19));
            f.step = static_cast<quint8>(d[23]);
            m_fields.append(f);
            pos += DescriptorSize;
        }
        if (!terminated)
            return error(QStringLiteral("the field list has no end marker"));
        if (m_fields.isEmpty())
            return error(QStringLiteral("the table has no fields"));
        // C(10) and N(8) give 1 + 10 + 8 = 19, which must be the record length in the header. The
        // check also keeps field accesses inside a record buffer, since the offsets come from the
        // same sum.
        if (offset != recordLength)
            return error(
                QStringLiteral("the fields add up to %1 bytes but a record is %2 bytes").arg(offset).arg(recordLength));
        if (nullBits > 0 && (m_nullFlagsOffset < 0 || nullBits > m_nullFlagsLength * 8))
            return error(QStringLiteral("the null flags do not cover the nullable fields"));
        m_headerLength = headerLength;
        m_recordLength = recordLength;

        bool needsMemo = false;
        for (const FieldDef& f : m_fields)
            needsMemo = needsMemo || isMemoField(f, m_version);
        if (needsMemo) {
            m_memoPath = memoPathFor(m_path, m_version);
            const QByteArray native = QFile::encodeName(m_memoPath);
            m_memoFd = ::open(native.constData(), (isReadOnly() ? O_RDONLY : O_RDWR) | O_CLOEXEC);
            if (m_memoFd < 0)
                return error(QStringLiteral("cannot open its memo file %1: %2").arg(m_memoPath, osError()));
            char memoHead[8];
            if (!preadAll(m_memoFd, memoHead, sizeof memoHead, 0))
                return error(QStringLiteral("the memo file %1 is too short").arg(m_memoPath));
            if (m_version == Version::DBase3Memo) {
                m_memoBlockSize = DbtBlockSize;
            } else {
                // Two bytes at offset 6, high byte first. Zero is refused because writeMemo
                // divides by the block size.
                m_memoBlockSize = (static_cast<quint8>(memoHead[6]) << 8) | static_cast<quint8>(memoHead[7]);
                if (m_memoBlockSize == 0)
                    return error(QStringLiteral("the memo file %1 gives a block size of 0").arg(m_memoPath));
            }
        }
        // Only bit 0 counts. create() sets 0x02 in the same byte for Visual FoxPro tables with
        // memos, and those stay writable.
        if ((static_cast<quint8>(head[28]) & 0x01) && !isReadOnly())
            m_readOnlyReason = QStringLiteral("the table has a structural index (.cdx) that this system cannot keep up "
                                              "to date, so it is opened read-only");
    }

    // Worked out in 64 bits, as the count comes from the file and may be as high as 4294967295.
    // With a header of 129 and records of 19 bytes, 10 records need 319 bytes; a file of 300 holds
    // (300 - 129) / 19 = 9 and is refused. Extra bytes at the end, such as the end marker, are
    // allowed.
    const qint64 needed = static_cast<qint64>(m_headerLength) + static_cast<qint64>(count) * m_recordLength;
    if (needed > size)
        return error(QStringLiteral("the file is cut short: the header counts %1 records, the file holds %2")
                         .arg(count)
                         .arg((size - m_headerLength) / m_recordLength));
    m_recordCount = count;
    return success();
}

// Picks up records that other programs have added. It stays on the open descriptor, so a file
// renamed over the path is not noticed here; that is the work of followReplacement.
Status Table::refresh()
{
    return readHeader(false);
}

// Size and modification time in nanoseconds, to be compared with an earlier result. A change to
// the memo file alone does not show in it. The pair -1, 0 means the file could not be examined.
std::pair<qint64, qint64> Table::stamp() const
{
    struct stat st
    {
    };
    if (::fstat(m_fd, &st) != 0)
        return {-1, 0};
    return {st.st_size, static_cast<qint64>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

// The first match wins and -1 means there is none. Letter case and blanks around the given name do
// not matter.
int Table::fieldIndex(const QString& name) const
{
    for (int i = 0; i < m_fields.size(); ++i) {
        if (m_fields[i].name.compare(name.trimmed(), Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

// Reads up to count whole records at once and returns how many it got. A start at or past the
// known end gives 0 and leaves the buffer as it was. Records marked as deleted are included, so
// the caller has to test for them, as update does.
Result<quint32> Table::readRecords(quint32 first, quint32 count, QByteArray& buffer) const
{
    if (first >= m_recordCount)
        return 0u;
    // first is below m_recordCount here, so the subtraction cannot wrap. With 10 records, a
    // request for 5 from number 8 is cut to 2.
    count = std::min(count, m_recordCount - first);
    buffer.resize(static_cast<qsizetype>(count) * m_recordLength);
    // Widened before the multiplication: record 50000000 of 100 bytes each starts at about 5 GB,
    // which 32 bits cannot hold.
    const off_t at = static_cast<off_t>(m_headerLength) + static_cast<off_t>(first) * m_recordLength;
    if (!preadAll(m_fd, buffer.data(), static_cast<size_t>(buffer.size()), at))
        return error(QStringLiteral("cannot read records: the file is cut short or unreadable"));
    return count;
}

// Bytes below 0x80 mean the same in both code pages, so plain ASCII skips the decoders. The method
// is const but creates and changes m_decoder, so one Table must not decode on two threads at once.
QString Table::decodeText(const char* bytes, int size) const
{
    bool ascii = true;
    for (int i = 0; i < size && ascii; ++i)
        ascii = static_cast<quint8>(bytes[i]) < 0x80;
    if (ascii)
        return QString::fromLatin1(bytes, size);
    // Code page bytes other than 1252 (none, or the system's own) are this
    // desk's GBK. A 1252 table keeps its decoder: making one by name costs
    // more than a scan's worth of decoding.
    if (m_codePage != CodePage1252)
        return gbk::fromGbkCut(QByteArrayView(bytes, size));
    if (!m_decoder)
        m_decoder = std::make_unique<QStringDecoder>("windows-1252", QStringConverter::Flag::Stateless);
    QString text = m_decoder->decode(QByteArrayView(bytes, size));
    m_decoder->resetState();
    return text;
}

// Under 1252, a character without a code fails the call instead of being stored as a substitute.
// The result counts bytes, not characters: a Chinese character takes two in GBK. Comparing it with
// the field length is therefore left to encode().
Result<QByteArray> Table::encodeText(const QString& text, const FieldDef& field) const
{
    if (m_codePage == CodePage1252) {
        QStringEncoder encoder("windows-1252");
        QByteArray bytes = encoder.encode(text);
        if (encoder.hasError())
            return error(
                QStringLiteral("the field \"%1\" cannot hold the text \"%2\" in its code page").arg(field.name, text));
        return bytes;
    }
    auto bytes = gbk::toGbk(text);
    if (!bytes.ok())
        return error(QStringLiteral("the field \"%1\": %2").arg(field.name, bytes.error().message));
    return bytes.value();
}

// An invalid QVariant means null, and blank or unreadable contents give one as well. Only memo
// fields can return an error, so a bad date does not stop a scan. The record must be a full one,
// as readRecords delivers it, and the index must be in range; neither is checked.
Result<QVariant> Table::value(const char* record, int index) const
{
    const FieldDef& f = m_fields[index];
    if (f.nullBit >= 0) {
        // Null bit 9 is bit 1 of the second flag byte: 9 / 8 = 1 and 9 % 8 = 1. The flag comes
        // first because the field's own bytes mean nothing when it is set.
        const quint8 flags = static_cast<quint8>(record[m_nullFlagsOffset + f.nullBit / 8]);
        if (flags & (1u << (f.nullBit % 8)))
            return QVariant();
    }
    const char* p = record + f.offset;
    auto isBlank = [p, &f] {
        for (int i = 0; i < f.length; ++i) {
            if (p[i] != ' ' && p[i] != '\0')
                return false;
        }
        return true;
    };
    switch (f.type) {
    case 'C': {
        // Trailing spaces and zeros are padding. A field of nothing else reads as null, so an
        // empty string written to a C field comes back as null.
        int n = f.length;
        while (n > 0 && (p[n - 1] == ' ' || p[n - 1] == '\0'))
            --n;
        if (n == 0)
            return QVariant();
        return QVariant(decodeText(p, n));
    }
    case 'N':
    case 'F': {
        const QByteArray text = QByteArray(p, f.length).trimmed();
        if (text.isEmpty())
            return QVariant();
        bool ok = false;
        // Whole numbers go through toLongLong, as a double would round those beyond 2^53. Digits
        // with a point in a field of 0 decimals are still read, as a double.
        if (f.type == 'N' && f.decimals == 0 && !text.contains('.')) {
            const qlonglong v = text.toLongLong(&ok);
            return ok ? QVariant(v) : QVariant();
        }
        const double v = text.toDouble(&ok);
        return ok ? QVariant(v) : QVariant(); // "*****" marks an overflow in FoxPro
    }
    case 'D': {
        if (isBlank())
            return QVariant();
        const QDate d = QDate::fromString(QString::fromLatin1(p, 8), QStringLiteral("yyyyMMdd"));
        return d.isValid() ? QVariant(d.toString(QStringLiteral("yyyy-MM-dd"))) : QVariant();
    }
    case 'L':
        switch (p[0]) {
        case 'T':
        case 't':
        case 'Y':
        case 'y':
            return QVariant(true);
        case 'F':
        case 'f':
        case 'N':
        case 'n':
            return QVariant(false);
        default:
            return QVariant();
        }
    case 'I':
        return QVariant(static_cast<qlonglong>(static_cast<qint32>(le32(p))));
    // An integer that counts ten-thousandths: 123400 stands for 12.34.
    case 'Y': {
        qint64 v;
        std::memcpy(&v, p, 8);
        return QVariant(static_cast<double>(v) / 10000.0);
    }
    case 'T': {
        if (isBlank())
            return QVariant();
        // The Julian day, then the milliseconds since midnight: 2451545 and 41400000 are
        // 2000-01-01 11:30:00.
        const qint32 day = static_cast<qint32>(le32(p));
        const qint32 ms = static_cast<qint32>(le32(p + 4));
        const QDate d = QDate::fromJulianDay(day);
        if (!d.isValid() || ms < 0 || ms >= 86400000)
            return QVariant();
        const QTime t = QTime::fromMSecsSinceStartOfDay((ms + 500) / 1000 * 1000 % 86400000);
        return QVariant(QDateTime(d, t).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    }
    case 'B':
        if (isVfp(m_version)) {
            double v;
            std::memcpy(&v, p, 8);
            return QVariant(v);
        }
        [[fallthrough]];
    case 'M':
    case 'G': {
        // The pointer is a binary number in 4-byte fields and decimal text in 10-byte ones. Block
        // 0 and a blank text both mean that there is no memo.
        quint32 block = 0;
        if (f.length == 4) {
            block = le32(p);
        } else {
            const QByteArray text = QByteArray(p, f.length).trimmed();
            if (text.isEmpty())
                return QVariant();
            bool ok = false;
            block = text.toUInt(&ok);
            if (!ok)
                return error(QStringLiteral("the field \"%1\" holds a broken memo pointer").arg(f.name));
        }
        if (block == 0)
            return QVariant();
        const auto data = readMemo(block);
        if (!data.ok())
            return data.error();
        // An empty M memo is null, like an empty C field; G and dBase B fields return their bytes
        // even when there are none.
        if (f.type == 'M')
            return data->isEmpty() ? QVariant()
                                   : QVariant(decodeText(data->constData(), static_cast<int>(data->size())));
        return QVariant(data.value());
    }
    default:
        return QVariant();
    }
}

// The file offset is block times block size, so block 8 with blocks of 64 bytes lies at 512. The
// size is read at each call, because the file may have grown since the table was opened.
Result<QByteArray> Table::readMemo(quint32 block) const
{
    const off_t size = fileSize(m_memoFd);
    const off_t at = static_cast<off_t>(block) * m_memoBlockSize;
    if (m_version == Version::DBase3Memo) {
        // dBase III memos end at a 0x1A byte.
        QByteArray out;
        char chunk[DbtBlockSize];
        // Goes block by block, as no length is stored with the memo. The size limit keeps a memo
        // without an end marker from pulling the rest of a large file into memory. A start past
        // the end skips the loop and ends in the same error.
        for (off_t pos = at; pos < size; pos += DbtBlockSize) {
            const size_t n = static_cast<size_t>(std::min<off_t>(DbtBlockSize, size - pos));
            if (!preadAll(m_memoFd, chunk, n, pos))
                break;
            const void* end = std::memchr(chunk, 0x1A, n);
            if (end) {
                out.append(chunk, static_cast<const char*>(end) - chunk);
                return out;
            }
            out.append(chunk, static_cast<qsizetype>(n));
            if (static_cast<quint32>(out.size()) > MaxMemoLength)
                break;
        }
        return error(QStringLiteral("a memo in %1 has no end marker").arg(m_memoPath));
    }
    char head[8];
    if (at + 8 > size || !preadAll(m_memoFd, head, sizeof head, at))
        return error(QStringLiteral("a memo points beyond the end of %1").arg(m_memoPath));
    const quint32 length = be32(head + 4);
    // Checked before the buffer is allocated, since a damaged length could ask for almost 4 GB.
    if (length > MaxMemoLength || at + 8 + static_cast<off_t>(length) > size)
        return error(QStringLiteral("a memo in %1 claims %2 bytes the file does not hold").arg(m_memoPath).arg(length));
    QByteArray data(static_cast<qsizetype>(length), '\0');
    if (length > 0 && !preadAll(m_memoFd, data.data(), length, at + 8))
        return error(QStringLiteral("cannot read a memo from %1").arg(m_memoPath));
    return data;
}

// Adds the data behind what the memo file already holds and returns the block number to store in
// the record. Old blocks are not reused, so a changed memo leaves its former block behind. Must
// run under the table's lock: two writers that read the same file end would choose the same block.
Result<quint32> Table::writeMemo(const QByteArray& data, bool text)
{
    if (m_memoFd < 0)
        return error(QStringLiteral("the table has no memo file"));
    char head[8];
    if (!preadAll(m_memoFd, head, sizeof head, 0))
        return error(QStringLiteral("cannot read the header of %1").arg(m_memoPath));
    const bool dbt = m_version == Version::DBase3Memo;
    const quint32 pointer = dbt ? le32(head) : be32(head);
    const off_t size = fileSize(m_memoFd);
    if (size < 0)
        return error(QStringLiteral("cannot read the size of %1: %2").arg(m_memoPath, osError()));
    // Block numbers are 64-bit here: a 32-bit sum wraps and lands on memos already written.
    const qint64 endBlock = (static_cast<qint64>(size) + m_memoBlockSize - 1) / m_memoBlockSize;
    // A next-free pointer past the end is a damaged header: writing there would
    // grow a sparse file up to the pointer, so nothing is written.
    if (pointer > endBlock)
        return error(QStringLiteral("the memo file %1 is damaged: its next free block %2 lies beyond its end "
                                    "(block %3); nothing was written")
                         .arg(m_memoPath)
                         .arg(pointer)
                         .arg(endBlock));
    // A next-free pointer inside the header would overwrite it.
    const qint64 firstBlock = dbt ? 1 : (FptHeaderSize + m_memoBlockSize - 1) / m_memoBlockSize;
    // In a fresh .fpt of 512 bytes with blocks of 64, the pointer, the first block and the end are
    // all 8, and the memo goes to 8 * 64 = 512. If the file reaches beyond its pointer, the end
    // wins and the bytes there are kept.
    const qint64 start = std::max({static_cast<qint64>(pointer), firstBlock, endBlock});

    QByteArray out;
    if (dbt) {
        out = data + QByteArray("\x1A\x1A", 2);
    } else {
        out.resize(8);
        // Eight bytes go before the data: 1 for text or 0 for other contents, then the length
        // without these eight.
        putBe32(out.data(), text ? 1 : 0);
        putBe32(out.data() + 4, static_cast<quint32>(data.size()));
        out += data;
    }
    // A memo of 100 bytes in an .fpt file takes 108 with its head, so (108 + 63) / 64 = 2 blocks.
    // The rest is filled with zeros, and the file ends on a block boundary.
    const qint64 blocks = (out.size() + m_memoBlockSize - 1) / m_memoBlockSize;
    if (start + blocks > std::numeric_limits<quint32>::max())
        return error(QStringLiteral("the memo file %1 is full: its block numbers would pass 32 bits; nothing was "
                                    "written")
                         .arg(m_memoPath));
    const quint32 block = static_cast<quint32>(start);
    out.resize(blocks * m_memoBlockSize, '\0');
    if (!pwriteAll(
            m_memoFd, out.constData(), static_cast<size_t>(out.size()), static_cast<off_t>(block) * m_memoBlockSize))
        return error(QStringLiteral("cannot write to %1: %2").arg(m_memoPath, osError()));
    // The next-free pointer moves only after the data is written, so a failed data write leaves
    // the old pointer in place.
    char next[4];
    if (dbt)
        putLe32(next, static_cast<quint32>(start + blocks));
    else
        putBe32(next, static_cast<quint32>(start + blocks));
    if (!pwriteAll(m_memoFd, next, 4, 0))
        return error(QStringLiteral("cannot write to %1: %2").arg(m_memoPath, osError()));
    return block;
}

// Puts one value into the record buffer, which must already have its full length. The table file
// is not touched, but memo data goes to the memo file at once. An error may leave the null bit
// changed in the buffer, so a record that failed must not be written.
Status Table::encode(QByteArray& record, int index, const QVariant& value)
{
    const FieldDef& f = m_fields[index];
    char* p = record.data() + f.offset;
    const bool null = value.isNull() || !value.isValid();
    if (f.nullBit >= 0) {
        // The bit is cleared as well as set: update works on the stored record, where a bit left
        // from an old null would hide the new value.
        char& flags = record.data()[m_nullFlagsOffset + f.nullBit / 8];
        const char bit = static_cast<char>(1u << (f.nullBit % 8));
        flags = null ? static_cast<char>(flags | bit) : static_cast<char>(flags & ~bit);
    }
    // Bytes the value does not reach keep their old contents, so callers either fill the field
    // first or pass a value of full width.
    auto put = [p, &f](const QByteArray& bytes) {
        std::memcpy(p, bytes.constData(), static_cast<size_t>(std::min<qsizetype>(bytes.size(), f.length)));
    };
    auto fill = [p, &f](char c) { std::memset(p, c, static_cast<size_t>(f.length)); };
    const bool binaryField = f.type == 'I' || f.type == 'Y' || f.type == 'T' || (f.type == 'B' && isVfp(m_version));
    if (null) {
        // Blank text types, zero binary ones; memo pointers to nothing.
        fill((binaryField || ((f.type == 'M' || f.type == 'G' || f.type == 'B') && f.length == 4)) ? '\0' : ' ');
        if (f.type == 'T')
            fill(' ');
        return success();
    }
    auto tooLong = [this, &f](qsizetype size) {
        return error(QStringLiteral("the value is %1 bytes long; the field \"%2\" holds %3")
                         .arg(size)
                         .arg(f.name)
                         .arg(f.length));
    };
    switch (f.type) {
    case 'C': {
        QByteArray bytes;
        if (value.metaType().id() == QMetaType::QByteArray) {
            bytes = value.toByteArray();
        } else {
            const auto encoded = encodeText(value.toString(), f);
            if (!encoded.ok())
                return encoded.error();
            bytes = encoded.value();
        }
        // Refused rather than cut: a cut at a byte count would lose data and could split a
        // two-byte character.
        if (bytes.size() > f.length)
            return tooLong(bytes.size());
        fill(' ');
        put(bytes);
        return success();
    }
    case 'N':
    case 'F': {
        bool ok = false;
        const double d = value.metaType().id() == QMetaType::QString ? value.toString().trimmed().toDouble(&ok)
                                                                     : value.toDouble(&ok);
        // Blank text counts as null. Going through encode() again also sets the null bit of a
        // nullable field, which was cleared above because the string itself was not null.
        if (value.metaType().id() == QMetaType::QString && value.toString().trimmed().isEmpty())
            return encode(record, index, QVariant());
        if (!ok || !std::isfinite(d))
            return error(QStringLiteral("the field \"%1\" takes numbers, not \"%2\"").arg(f.name, value.toString()));
        // Formatted with the field's decimals, then set flush right: 12.5 in N(8,2) becomes 12.50
        // behind three spaces. The sign and the point use up width too.
        const QByteArray text = QByteArray::number(d, 'f', f.decimals);
        if (text.size() > f.length)
            return error(QStringLiteral("the number %1 does not fit the field \"%2\" (%3 characters)")
                             .arg(QString::fromLatin1(text), f.name)
                             .arg(f.length));
        fill(' ');
        std::memcpy(p + f.length - text.size(), text.constData(), static_cast<size_t>(text.size()));
        return success();
    }
    case 'D': {
        std::optional<QDate> d;
        if (value.metaType().id() == QMetaType::QDate || value.metaType().id() == QMetaType::QDateTime)
            d = value.toDate();
        else if (value.toString().trimmed().isEmpty())
            return encode(record, index, QVariant());
        else
            d = parseDate(value.toString());
        if (!d || !d->isValid())
            return error(QStringLiteral("the field \"%1\" takes dates, not \"%2\"").arg(f.name, value.toString()));
        put(d->toString(QStringLiteral("yyyyMMdd")).toLatin1());
        return success();
    }
    case 'L': {
        bool b;
        if (value.metaType().id() == QMetaType::QString) {
            const QString t = value.toString().trimmed().toUpper();
            if (t.isEmpty())
                return encode(record, index, QVariant());
            if (t == QStringLiteral("T") || t == QStringLiteral("Y") || t == QStringLiteral("TRUE") ||
                t == QStringLiteral("1"))
                b = true;
            else if (t == QStringLiteral("F") || t == QStringLiteral("N") || t == QStringLiteral("FALSE") ||
                     t == QStringLiteral("0"))
                b = false;
            else
                return error(
                    QStringLiteral("the field \"%1\" takes true or false, not \"%2\"").arg(f.name, value.toString()));
        } else {
            b = value.toBool();
        }
        p[0] = b ? 'T' : 'F';
        return success();
    }
    case 'I': {
        bool ok = false;
        const qlonglong v = value.toLongLong(&ok);
        // The range is tested in 64 bits, before the value is narrowed; 2147483648 would otherwise
        // be stored as -2147483648.
        if (!ok || v < INT32_MIN || v > INT32_MAX)
            return error(
                QStringLiteral("the field \"%1\" takes 32-bit integers, not \"%2\"").arg(f.name, value.toString()));
        putLe32(p, static_cast<quint32>(static_cast<qint32>(v)));
        return success();
    }
    case 'Y': {
        bool ok = false;
        const double d = value.toDouble(&ok);
        // The amount times 10000 must fit a signed 64-bit integer: 9.2e14 gives 9.2e18, just under
        // the limit of about 9.22e18.
        if (!ok || !std::isfinite(d) || std::fabs(d) > 9.2e14)
            return error(QStringLiteral("the field \"%1\" takes amounts, not \"%2\"").arg(f.name, value.toString()));
        const qint64 v = std::llround(d * 10000.0);
        std::memcpy(p, &v, 8);
        return success();
    }
    case 'T': {
        const auto dt = parseDateTime(value);
        if (!dt)
            return error(QStringLiteral("the field \"%1\" takes date-times, not \"%2\"").arg(f.name, value.toString()));
        putLe32(p, static_cast<quint32>(dt->date().toJulianDay()));
        putLe32(p + 4, static_cast<quint32>(dt->time().msecsSinceStartOfDay()));
        return success();
    }
    case 'B':
        if (isVfp(m_version)) {
            bool ok = false;
            const double d = value.toDouble(&ok);
            if (!ok)
                return error(
                    QStringLiteral("the field \"%1\" takes numbers, not \"%2\"").arg(f.name, value.toString()));
            std::memcpy(p, &d, 8);
            return success();
        }
        [[fallthrough]];
    case 'M':
    case 'G': {
        QByteArray data;
        // Only an M field given something other than bytes goes through the code page. Byte
        // arrays, and values for G and dBase B fields, are stored unchanged and marked as not text
        // in an .fpt file.
        const bool text = f.type == 'M' && value.metaType().id() != QMetaType::QByteArray;
        if (text) {
            const auto encoded = encodeText(value.toString(), f);
            if (!encoded.ok())
                return encoded.error();
            data = encoded.value();
        } else {
            data = value.toByteArray();
        }
        // No block is spent on an empty value; the pointer is set to nothing, which value() reads
        // as null.
        if (data.isEmpty())
            return encode(record, index, QVariant());
        const auto block = writeMemo(data, text);
        if (!block.ok())
            return block.error();
        if (f.length == 4) {
            putLe32(p, block.value());
        } else {
            // The largest block number, 4294967295, has ten digits and just fits a 10-byte
            // pointer.
            const QByteArray digits = QByteArray::number(block.value()).rightJustified(f.length, ' ');
            put(digits);
        }
        return success();
    }
    default:
        return error(QStringLiteral("the field \"%1\" cannot be written").arg(f.name));
    }
}

Status Table::checkWritable() const
{
    if (isReadOnly())
        return error(QStringLiteral("cannot write: %1").arg(m_readOnlyReason));
    return success();
}

// Rewrites only the first eight bytes: version, date of the change and count. The lengths and
// flags behind them stay as they are. The year is counted from 1900, so 2024 is stored as 124.
Status Table::writeHeaderCounts(quint32 count)
{
    char head[8];
    const QDate today = QDate::currentDate();
    head[0] = static_cast<char>(m_version);
    head[1] = static_cast<char>(today.year() - 1900);
    head[2] = static_cast<char>(today.month());
    head[3] = static_cast<char>(today.day());
    putLe32(head + 4, count);
    if (!pwriteAll(m_fd, head, sizeof head, 0))
        return error(QStringLiteral("cannot write the header: %1").arg(osError()));
    return success();
}

// With changed given, a field is encoded only where its flag is set, and fields past the end of
// that list count as unchanged. Without it all fields are encoded. Values missing at the end of
// the list become null. It stops at the first error, when earlier memo fields may already be in
// the memo file.
Status Table::encodeFields(QByteArray& record, const QVariantList& values, const std::vector<bool>* changed)
{
    for (int i = 0; i < m_fields.size(); ++i) {
        if (changed && (static_cast<size_t>(i) >= changed->size() || !(*changed)[i]))
            continue;
        const Status s = encode(record, i, values.value(i));
        if (!s.ok())
            return s;
    }
    return success();
}

// The record is written only when its values have been accepted, so a refused one leaves the
// stored record as it was. The caller holds the lock and passes the record as read. Messages count
// records from 1, the code from 0.
Status Table::writeRecordLocked(quint32 recno,
                                QByteArray& record,
                                const QVariantList& values,
                                const std::vector<bool>* changed)
{
    if (const Status s = encodeFields(record, values, changed); !s.ok())
        return s;
    const off_t at = static_cast<off_t>(m_headerLength) + static_cast<off_t>(recno) * m_recordLength;
    if (!pwriteAll(m_fd, record.constData(), static_cast<size_t>(record.size()), at))
        return error(QStringLiteral("cannot write record %1: %2").arg(recno + 1).arg(osError()));
    return success();
}

// What an append may change, as it found it.
struct Table::AppendUndo
{
    off_t size = 0;
    QByteArray header;
    off_t tailAt = 0;
    QByteArray tail; // the bytes the new record and its end marker cover
    // Stays -1 for a table without a memo file; undoAppend then leaves the memo part out.
    off_t memoSize = -1;
    QByteArray memoHead;
};

// Gives no result, because it runs while another error is being reported and that one goes to the
// caller. The lock must still be held, or the cut could remove what another writer has added.
void Table::undoAppend(const AppendUndo& undo)
{
    // Bytes the file already holds are rewritten in place (no disk space
    // needed); the growth is cut off.
    pwriteAll(m_fd, undo.tail.constData(), static_cast<size_t>(undo.tail.size()), undo.tailAt);
    if (::ftruncate(m_fd, undo.size) != 0)
        return;
    pwriteAll(m_fd, undo.header.constData(), static_cast<size_t>(undo.header.size()), 0);
    if (undo.memoSize >= 0 && ::ftruncate(m_memoFd, undo.memoSize) == 0)
        pwriteAll(m_memoFd, undo.memoHead.constData(), static_cast<size_t>(undo.memoHead.size()), 0);
}

// Returns the new record's number, counted from 0. The old state has to be saved before the values
// are encoded, because encoding a memo already writes to the memo file.
Result<quint32> Table::append(const QVariantList& values)
{
    if (const Status w = checkWritable(); !w.ok())
        return w.error();
    Lock lock(m_fd);
    if (!lock.locked())
        return error(QStringLiteral("cannot lock the table: %1").arg(lock.error()));
    if (const Status s = prepareWrite(); !s.ok())
        return s.error();
    const quint32 recno = m_recordCount;

    // The file as it is, to be put back when any part of the append fails.
    AppendUndo undo;
    undo.size = fileSize(m_fd);
    undo.header.resize(m_headerLength);
    undo.tailAt = static_cast<off_t>(m_headerLength) + static_cast<off_t>(recno) * m_recordLength;
    // Usually a single byte, the old end marker. With records of 19 bytes the new one covers 20
    // including its own marker, so at most 20 old bytes are kept; a file that ends at tailAt gives
    // 0.
    undo.tail.resize(static_cast<qsizetype>(std::clamp<off_t>(undo.size - undo.tailAt, 0, m_recordLength + 1)));
    if (undo.size < 0 || !preadAll(m_fd, undo.header.data(), static_cast<size_t>(undo.header.size()), 0) ||
        !preadAll(m_fd, undo.tail.data(), static_cast<size_t>(undo.tail.size()), undo.tailAt))
        return error(QStringLiteral("cannot read the table before appending: %1").arg(osError()));
    if (m_memoFd >= 0) {
        undo.memoSize = fileSize(m_memoFd);
        undo.memoHead.resize(8);
        if (undo.memoSize < 0 || !preadAll(m_memoFd, undo.memoHead.data(), 8, 0))
            return error(QStringLiteral("cannot read the header of %1").arg(m_memoPath));
    }

    QVariantList row = values;
    while (row.size() < m_fields.size())
        row.append(QVariant());
    // Auto-increment values come from the header as it is now, under the lock;
    // the header's next values are written only with the record.
    QByteArray header = undo.header;
    for (int i = 0; i < m_fields.size(); ++i) {
        FieldDef& f = m_fields[i];
        if (!f.autoIncrement)
            continue;
        char* d = header.data() + HeaderSize + DescriptorSize * f.descriptor + 19;
        const qint64 value = static_cast<qint32>(le32(d));
        // A step of 0 would hand out the same number again and again, so it counts as 1.
        const qint64 step = static_cast<quint8>(d[4]) == 0 ? 1 : static_cast<quint8>(d[4]);
        f.step = static_cast<quint8>(step);
        f.nextValue = static_cast<qint32>(value);
        // A value given by the caller is stored as it is and does not move the counter.
        if (!row[i].isNull())
            continue;
        // The value after this one must fit as well: with 2147483647 next and a step of 1 nothing
        // is handed out, since the header could not hold 2147483648.
        if (value + step > std::numeric_limits<qint32>::max())
            return error(QStringLiteral("the auto-increment field \"%1\" has no value left to hand out (next %2); "
                                        "nothing was written")
                             .arg(f.name)
                             .arg(value));
        // A next value of 7 with a step of 2 puts 7 into the record and 9 into the header copy.
        row[i] = value;
        putLe32(d, static_cast<quint32>(value + step));
    }

    // A blank in byte 0 marks the record as not deleted. The null flags start from zero instead,
    // because a space is 0x20 and so has a bit set.
    QByteArray record(m_recordLength, ' ');
    if (m_nullFlagsOffset >= 0)
        std::memset(record.data() + m_nullFlagsOffset, 0, static_cast<size_t>(m_nullFlagsLength));
    const Status encoded = encodeFields(record, row, nullptr);
    auto failed = [&](const Error& e) {
        undoAppend(undo);
        return e;
    };
    if (!encoded.ok())
        return failed(encoded.error());
    // The record and its end marker in one write; then the auto-increment
    // values, and the count last: a reader never counts a record not yet written.
    record.append('\x1A');
    if (!pwriteAll(m_fd, record.constData(), static_cast<size_t>(record.size()), undo.tailAt))
        return failed(error(QStringLiteral("cannot write record %1: %2").arg(recno + 1).arg(osError())));
    // Leaves out the first 32 bytes, of which writeHeaderCounts writes the changing part, and is
    // skipped when no counter has moved.
    if (header != undo.header &&
        !pwriteAll(m_fd, header.constData() + HeaderSize, static_cast<size_t>(header.size() - HeaderSize), HeaderSize))
        return failed(error(QStringLiteral("cannot write the auto-increment values: %1").arg(osError())));
    if (const Status s = writeHeaderCounts(recno + 1); !s.ok())
        return failed(s.error());
    // The cached next values move on only now; after a failure they still match the counters in
    // the restored header.
    for (int i = 0; i < m_fields.size(); ++i) {
        if (m_fields[i].autoIncrement)
            m_fields[i].nextValue = static_cast<qint32>(
                le32(header.constData() + HeaderSize + DescriptorSize * m_fields[i].descriptor + 19));
    }
    m_recordCount = recno + 1;
    return recno;
}

// The frame around update and remove: body runs with the lock held and the record number checked
// against a fresh count. body must not take the lock itself, as a second Lock on the same
// descriptor is granted and its end would release this one.
Status Table::writeExisting(quint32 recno, const std::function<Status()>& body)
{
    if (const Status w = checkWritable(); !w.ok())
        return w;
    Lock lock(m_fd);
    if (!lock.locked())
        return error(QStringLiteral("cannot lock the table: %1").arg(lock.error()));
    if (const Status s = prepareWrite(); !s.ok())
        return s;
    if (recno >= m_recordCount)
        return error(QStringLiteral("record %1 does not exist").arg(recno + 1));
    return body();
}

// Reads the record again under the lock and replaces only the changed fields, so that what another
// program has written to the others survives.
Status Table::update(quint32 recno, const QVariantList& values, const std::vector<bool>& changed)
{
    return writeExisting(recno, [&]() -> Status {
        QByteArray record;
        const auto read = readRecords(recno, 1, record);
        if (!read.ok())
            return read.error();
        if (isDeleted(record.constData()))
            return error(QStringLiteral("record %1 was deleted by another program").arg(recno + 1));
        return writeRecordLocked(recno, record, values, &changed);
    });
}

// Marks the record in its first byte. The data, the count and the numbers of later records stay,
// and the record can still be read; removing it twice writes the same mark again.
Status Table::remove(quint32 recno)
{
    return writeExisting(recno, [&]() -> Status {
        const char flag = '*';
        const off_t at = static_cast<off_t>(m_headerLength) + static_cast<off_t>(recno) * m_recordLength;
        if (!pwriteAll(m_fd, &flag, 1, at))
            return error(QStringLiteral("cannot delete record %1: %2").arg(recno + 1).arg(osError()));
        return success();
    });
}

// Checks and completes the field list, builds the header in memory and only then writes files, so
// a refused field list leaves the disk untouched. Lengths given for fixed-size types are replaced
// by the right ones. A table already at the path is replaced.
Status Table::create(const QString& path, const QList<FieldDef>& fieldsIn, Version version, quint8 codePage)
{
    auto fail = [&path](const QString& what) {
        return makeError(QStringLiteral("cannot create the DBF table %1: %2").arg(path, what));
    };
    if (fieldsIn.isEmpty())
        return fail(QStringLiteral("a table needs at least one field"));
    if (fieldsIn.size() > MaxFieldCount)
        return fail(QStringLiteral("a table holds at most %1 fields, not %2").arg(MaxFieldCount).arg(fieldsIn.size()));
    const bool vfp = isVfp(version);
    QList<FieldDef> fields = fieldsIn;
    int nullables = 0;
    bool memo = false;
    bool autoinc = false;
    QStringList seen;
    for (FieldDef& f : fields) {
        f.type = static_cast<char>(QChar::toUpper(static_cast<char32_t>(f.type)));
        const auto name = gbk::toGbk(f.name);
        // Ten bytes leave a closing zero in the 11-byte name area. In GBK that is room for five
        // Chinese characters.
        if (!name.ok() || name->isEmpty() || name->size() > 10)
            return fail(QStringLiteral("the field name \"%1\" must be 1 to 10 bytes of GBK").arg(f.name));
        if (seen.contains(f.name, Qt::CaseInsensitive))
            return fail(QStringLiteral("the field name \"%1\" is used twice").arg(f.name));
        seen << f.name;
        switch (f.type) {
        case 'C':
            if (f.length < 1 || f.length > 254)
                return fail(QStringLiteral("the character field \"%1\" must be 1 to 254 bytes long").arg(f.name));
            f.decimals = 0;
            break;
        case 'N':
        case 'F':
            if (f.length < 1 || f.length > 20 || f.decimals < 0 || f.decimals >= f.length)
                return fail(QStringLiteral("the numeric field \"%1\" has an impossible size").arg(f.name));
            break;
        case 'D':
        case 'Y':
        case 'T':
            f.length = 8;
            break;
        case 'L':
            f.length = 1;
            break;
        case 'I':
            f.length = 4;
            break;
        case 'B':
            f.length = vfp ? 8 : 10;
            break;
        case 'M':
        case 'G':
            f.length = vfp ? 4 : 10;
            break;
        default:
            return fail(QStringLiteral("the field \"%1\" has an unknown type \"%2\"")
                            .arg(f.name, QString(QLatin1Char(f.type))));
        }
        if (!vfp && (f.type == 'I' || f.type == 'Y' || f.type == 'T' || f.type == 'G' || f.nullable || f.autoIncrement))
            return fail(QStringLiteral("the field \"%1\" needs a Visual FoxPro table").arg(f.name));
        if (f.type != 'D' && f.type != 'N' && f.type != 'F')
            f.decimals = (f.type == 'B' && vfp) ? f.decimals : 0;
        memo = memo || isMemoField(f, version);
        autoinc = autoinc || (f.autoIncrement && f.type == 'I');
        if (f.nullable)
            ++nullables;
    }
    // The version is raised to the one that announces memos or counters. vfp and isMemoField were
    // worked out for the version asked for, and their answers hold for the raised one too.
    if (memo && version == Version::DBase3)
        version = Version::DBase3Memo;
    if (autoinc && version == Version::VisualFoxPro)
        version = Version::VisualFoxProAutoinc;
    // The hidden column goes last, with one bit for each nullable field: 9 fields take (9 + 7) / 8
    // = 2 bytes.
    if (nullables > 0) {
        FieldDef nf;
        nf.name = QStringLiteral("_NullFlags");
        nf.type = '0';
        nf.length = (nullables + 7) / 8;
        fields.append(nf);
    }

    // Three fields give 32 + 96 + 1 = 129 bytes, or 392 with the Visual FoxPro backlink area.
    const int headerLength =
        HeaderSize + DescriptorSize * static_cast<int>(fields.size()) + 1 + (vfp ? VfpBacklinkSize : 0);
    QByteArray header(headerLength, '\0');
    const QDate today = QDate::currentDate();
    header[0] = static_cast<char>(version);
    header[1] = static_cast<char>(today.year() - 1900);
    header[2] = static_cast<char>(today.month());
    header[3] = static_cast<char>(today.day());
    int recordLength = 1;
    int pos = HeaderSize;
    for (const FieldDef& f : fields) {
        char* d = header.data() + pos;
        const QByteArray name = f.type == '0' ? QByteArray("_NullFlags") : gbk::toGbk(f.name).value();
        std::memcpy(d, name.constData(), static_cast<size_t>(name.size()));
        d[11] = f.type;
        // The field's own length has not been added yet, so recordLength is still its offset in
        // the record.
        if (vfp)
            putLe32(d + 12, static_cast<quint32>(recordLength));
        d[16] = static_cast<char>(f.length);
        d[17] = static_cast<char>(f.decimals);
        if (vfp) {
            quint8 flags = 0;
            if (f.type == '0')
                flags = 0x05;
            if (f.nullable)
                flags |= 0x02;
            if (f.type == 'M' || f.type == 'G')
                flags |= 0x04 * (f.type == 'G');
            if (f.autoIncrement && f.type == 'I') {
                flags |= 0x0C;
                putLe32(d + 19, static_cast<quint32>(f.nextValue));
                d[23] = static_cast<char>(f.step == 0 ? 1 : f.step);
            }
            d[18] = static_cast<char>(flags);
        }
        recordLength += f.length;
        pos += DescriptorSize;
    }
    // Has to come before the length is stored, as putLe16 keeps only 16 bits.
    if (recordLength > MaxRecordLength)
        return fail(QStringLiteral("the fields add up to %1 bytes, more than the %2 a record holds")
                        .arg(recordLength)
                        .arg(MaxRecordLength));
    header[pos] = '\x0D';
    putLe16(header.data() + 8, static_cast<quint16>(headerLength));
    putLe16(header.data() + 10, static_cast<quint16>(recordLength));
    header[28] = static_cast<char>(memo && vfp ? 0x02 : 0x00);
    header[29] = static_cast<char>(codePage);
    // Not part of the header length: it is the end marker of a table without records, and the
    // first append writes its record over it.
    header.append('\x1A');

    // Written beside the target and renamed into place, memo file first.
    const QFileInfo info(path);
    auto writeAtomically = [&fail](const QString& target, const QByteArray& bytes) -> Status {
        // The temporary file lies in the target's folder because rename works only within one file
        // system. The sync comes before the rename, so that the contents are on disk before the
        // name points to them.
        const QString temp = target + QStringLiteral(".new");
        const QByteArray native = QFile::encodeName(temp);
        const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0)
            return fail(osError());
        const bool ok = pwriteAll(fd, bytes.constData(), static_cast<size_t>(bytes.size()), 0) && ::fsync(fd) == 0;
        ::close(fd);
        if (!ok || ::rename(native.constData(), QFile::encodeName(target).constData()) != 0) {
            const QString why = osError();
            ::unlink(native.constData());
            return fail(why);
        }
        return success();
    };
    // readHeader refuses a table whose memo file cannot be opened, so the memo file has to exist
    // before the table appears under its name.
    if (memo) {
        const bool dbt = version == Version::DBase3Memo;
        QByteArray memoHeader(dbt ? DbtBlockSize : FptHeaderSize, '\0');
        if (dbt) {
            putLe32(memoHeader.data(), 1);
            memoHeader[16] = 0x03;
        } else {
            // The next free block is 512 / 64 = 8, the first one behind the header. readHeader
            // takes the block size back from bytes 6 and 7.
            constexpr int blockSize = 64;
            putBe32(memoHeader.data(), FptHeaderSize / blockSize);
            memoHeader[6] = 0;
            memoHeader[7] = blockSize;
        }
        const QString memoPath =
            info.dir().filePath(info.completeBaseName() + (dbt ? QStringLiteral(".dbt") : QStringLiteral(".fpt")));
        if (const Status s = writeAtomically(memoPath, memoHeader); !s.ok())
            return s;
    }
    return writeAtomically(path, header);
}

} // namespace platform::dbf
