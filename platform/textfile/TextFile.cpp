/*
 * Reads whole files into memory and converts between their bytes and lines or text-mode data.
 * Rewriting goes through replace(), which fills a temporary file beside the target, flushes and
 * closes it, and only then renames it over the target. Callers convert their text before that, so
 * a line that does not fit GBK fails while the old file is still untouched. Appending is the
 * exception: it writes straight into the existing file. Failures carry errno, so it has to be
 * picked up before another call can change it.
 */
#include "TextFile.h"

#include "platform/gbk/Gbk.h"
#include "platform/paths/Paths.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <atomic>
#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <limits>
#include <mutex>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::textfile {

namespace {

using paths::fileError;

// An open descriptor that closes itself.
class Fd
{
public:
    explicit Fd(int fd)
        : m_fd(fd)
    {}
    ~Fd() { reset(); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;

    int get() const { return m_fd; }
    bool valid() const { return m_fd >= 0; }
    // Closes now and reports whether the close itself succeeded (a delayed
    // write error may only show here).
    bool close()
    {
        // The member is cleared before the close, so the destructor cannot close the same number
        // again after another thread has been given it for a new file. With nothing open this
        // counts as success.
        const int fd = m_fd;
        m_fd = -1;
        return fd < 0 || ::close(fd) == 0;
    }
    void reset()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }

private:
    int m_fd;
};

// Goes on after a short write from where it stopped, and repeats a call interrupted by a signal.
// On false, errno holds the reason.
bool writeAll(const FileSystemCalls& calls, int fd, QByteArrayView bytes)
{
    const char* data = bytes.data();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t written = calls.write(fd, data, static_cast<std::size_t>(left));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        // A write that takes nothing would keep this loop turning forever. It sets no errno, so
        // one is supplied for the caller's message.
        if (written == 0) {
            errno = EIO;
            return false;
        }
        data += written;
        left -= written;
    }
    return true;
}

// What a temporary's name adds to its target's at most: "." before it and
// ".tmp-<pid>-<counter>" after it.
constexpr qsizetype TemporaryNameExtra =
    1 + 5 + (std::numeric_limits<pid_t>::digits10 + 1) + 1 + (std::numeric_limits<unsigned>::digits10 + 1);

// A temporary file beside the target, created exclusively so that nothing
// planted under the same name is ever written through.
int createTemporary(const QString& path, QString* tempPath)
{
    // Shared by all threads of the process, while the process id keeps other processes apart, so
    // two writers of the same target get different temporaries.
    static std::atomic<unsigned> counter{0};
    const QFileInfo info(path);
    for (int attempt = 0; attempt < 100; ++attempt) {
        *tempPath = info.absolutePath() +
                    QStringLiteral("/.%1.tmp-%2-%3").arg(info.fileName()).arg(::getpid()).arg(counter.fetch_add(1));
        const int fd = ::open(QFile::encodeName(*tempPath).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        // Only a name already taken, such as a leftover of an earlier process with the same id, is
        // worth another number; other errors would just repeat.
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

void syncFolder(const QString& path)
{
    // Makes the rename itself durable; a folder that cannot be opened for
    // this (rare) still holds the complete new file.
    const Fd dir(
        ::open(QFile::encodeName(QFileInfo(path).absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.valid())
        ::fsync(dir.get());
}

// The atomic replace; `mode`, when given, is the new file's permission
// bits, else those of the old file.
Status replace(const QString& path, QByteArrayView bytes, const FileSystemCalls& calls, std::optional<mode_t> mode)
{
    const QByteArray target = QFile::encodeName(path);
    struct stat old
    {
    };
    const bool replacing = ::stat(target.constData(), &old) == 0;
    // Refused before a temporary file is made, as the rename could not put a file over a folder
    // anyway.
    if (replacing && S_ISDIR(old.st_mode))
        return fileError(u"replace", path, EISDIR);

    QString tempPath;
    Fd fd(createTemporary(path, &tempPath));
    if (!fd.valid())
        return fileError(u"create a temporary file for", path, errno);
    const QByteArray temp = QFile::encodeName(tempPath);
    // Keeps errno first, because closing and unlinking may overwrite it. The descriptor may
    // already be closed here, in which case reset() does nothing.
    const auto fail = [&](QStringView operation) {
        const int err = errno;
        fd.reset();
        ::unlink(temp.constData());
        return fileError(operation, path, err);
    };

    // Set while the temporary is still empty, so the contents are not written under wider
    // permissions. The mask drops the file type: 0100640 becomes 0640. fchmod ignores the umask,
    // so a new file without a given mode skips this and keeps what open() gave it.
    if ((mode || replacing) && ::fchmod(fd.get(), mode ? *mode : old.st_mode & 07777) != 0)
        return fail(u"keep the permissions of");
    if (!writeAll(calls, fd.get(), bytes))
        return fail(u"write");
    // Must come before the rename: otherwise a crash could leave the target's name on a file whose
    // data never reached the disk.
    if (calls.fsync(fd.get()) != 0)
        return fail(u"flush");
    // Closed before the rename so that a late write error still leaves the old file in place.
    if (!fd.close())
        return fail(u"write");
    // Both names are in one folder, hence on one file system, where rename swaps the file in a
    // single step: a reader opening the path gets the old file or the new one, not a mixture.
    if (calls.rename(temp.constData(), target.constData()) != 0)
        return fail(u"replace");
    syncFolder(path);
    return success();
}

} // namespace

FileSystemCalls systemCalls()
{
    return FileSystemCalls{::write, ::fsync, ::rename};
}

namespace {

// Reads the whole file, or refuses it when it holds more than `limit` bytes
// (a negative limit reads any size).
Result<QByteArray> readAll(const QString& path, qint64 limit)
{
    const Fd fd(::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC));
    if (!fd.valid())
        return fileError(u"open", path, errno);
    struct stat st
    {
    };
    if (::fstat(fd.get(), &st) != 0)
        return fileError(u"read", path, errno);
    if (S_ISDIR(st.st_mode))
        return fileError(u"read", path, EISDIR);
    auto tooLarge = [&path, limit] {
        Error e = makeError(QStringLiteral("the settings file %1 is larger than %2 MB and was not read")
                                .arg(path)
                                .arg(limit / (1024 * 1024)));
        e.code = EFBIG;
        return e;
    };
    // Judged by the size the open file reports, before any memory is reserved. A file of exactly
    // the limit is still read.
    if (limit >= 0 && st.st_size > limit)
        return tooLarge();
    QByteArray bytes;
    // The size is only a hint for the reservation; the loop reads until the end, so a file that
    // reports 0 but has contents is read too.
    bytes.reserve(st.st_size > 0 ? static_cast<qsizetype>(st.st_size) : 0);
    char chunk[65536];
    for (;;) {
        const ssize_t got = ::read(fd.get(), chunk, sizeof chunk);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return fileError(u"read", path, errno);
        }
        if (got == 0)
            break;
        bytes.append(chunk, got);
        // A file that grows while it is read is cut off at the limit as well.
        if (limit >= 0 && bytes.size() > limit)
            return tooLarge();
    }
    return bytes;
}

} // namespace

Result<QByteArray> readBytes(const QString& path)
{
    return readAll(path, -1);
}

Result<QByteArray> readSettingsBytes(const QString& path)
{
    Result<QByteArray> bytes = readAll(path, MaxSettingsFileBytes);
    if (!bytes && bytes.error().code == EFBIG) {
        static std::mutex lock;
        static QSet<QString> reported;
        // Guards the set of reported paths, as several threads may read settings at once. Only the
        // log line is held back on a repeat; the error is returned each time.
        const std::lock_guard guard(lock);
        if (!reported.contains(path)) {
            reported.insert(path);
            qWarning().noquote() << bytes.error().message;
        }
    }
    return bytes;
}

Status replaceFile(const QString& path, QByteArrayView bytes)
{
    return replaceFile(path, bytes, systemCalls());
}

Status replaceFile(const QString& path, QByteArrayView bytes, const FileSystemCalls& calls)
{
    return replace(path, bytes, calls, std::nullopt);
}

qsizetype longestReplaceableName()
{
    // With a NAME_MAX of 255 and 32-bit pid_t and unsigned, the extra is 1 + 5 + 10 + 1 + 10 = 27
    // bytes, which leaves 228 for the name.
    return NAME_MAX - TemporaryNameExtra;
}

Status replacePrivateFile(const QString& path, QByteArrayView bytes)
{
    return replace(path, bytes, systemCalls(), mode_t(0600));
}

Status replaceWithCopy(const QString& from, const QString& to)
{
    // The source is wholly in memory and closed before the target is touched. No size limit
    // applies, unlike for settings files.
    auto bytes = readBytes(from);
    if (!bytes)
        return bytes.error();
    return replaceFile(to, *bytes);
}

// Looking at single bytes is enough, because the second byte of a GBK character is 0x40 or higher
// and so cannot be CR or LF. For example, "a\r\nb\n\nc" gives "a", "b", an empty line and "c".
QStringList splitLines(QByteArrayView bytes)
{
    QStringList lines;
    qsizetype start = 0;
    const qsizetype size = bytes.size();
    for (qsizetype i = 0; i < size; ++i) {
        const char c = bytes[i];
        if (c != '\n' && c != '\r')
            continue;
        lines.append(gbk::fromGbkCut(bytes.sliced(start, i - start)));
        // Steps over the LF of a pair, which would otherwise end a second, empty line.
        if (c == '\r' && i + 1 < size && bytes[i + 1] == '\n')
            ++i;
        start = i + 1;
    }
    if (start < size)
        lines.append(gbk::fromGbkCut(bytes.sliced(start)));
    return lines;
}

Result<QByteArray> joinLines(const QStringList& lines)
{
    QByteArray bytes;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const Result<QByteArray> line = gbk::toGbk(lines[i]);
        // The first line that cannot be converted ends the whole join, so no partial text is
        // returned. The number in the message counts from 0.
        if (!line)
            return makeError(QStringLiteral("line %1: %2").arg(i).arg(line.error().message));
        bytes += *line;
        bytes += "\r\n";
    }
    return bytes;
}

Result<QStringList> readLines(const QString& path)
{
    const Result<QByteArray> bytes = readSettingsBytes(path);
    if (!bytes)
        return bytes.error();
    return splitLines(*bytes);
}

Status writeLines(const QString& path, const QStringList& lines)
{
    const Result<QByteArray> bytes = joinLines(lines);
    if (!bytes)
        return makeError(QStringLiteral("write %1: %2").arg(path, bytes.error().message));
    return replaceFile(path, *bytes);
}

QString lineAt(const QStringList& lines, qsizetype index)
{
    return index >= 0 && index < lines.size() ? lines[index] : QString();
}

QString lineNumber(const QStringList& lines, qsizetype number)
{
    // Number 0 becomes index -1, which lineAt() answers with the empty text.
    return lineAt(lines, number - 1);
}

QByteArray toTextMode(QByteArrayView data)
{
    QByteArray disk;
    // Exact size, since each LF adds one byte: the 4 bytes "a\r\nb" become the 5 bytes "a\r\r\nb",
    // and fromTextMode() drops only the second CR to restore them.
    disk.reserve(data.size() + data.count('\n'));
    for (const char c : data) {
        if (c == '\n')
            disk += '\r';
        disk += c;
    }
    return disk;
}

QByteArray fromTextMode(QByteArrayView disk)
{
    QByteArray data;
    data.reserve(disk.size());
    for (qsizetype i = 0; i < disk.size(); ++i) {
        // Skips just the CR; the next round copies the LF. A CR that is the last byte has no
        // partner and is kept.
        if (disk[i] == '\r' && i + 1 < disk.size() && disk[i + 1] == '\n')
            continue;
        data += disk[i];
    }
    return data;
}

Result<QByteArray> readTextMode(const QString& path)
{
    const Result<QByteArray> disk = readSettingsBytes(path);
    if (!disk)
        return disk.error();
    return fromTextMode(*disk);
}

Status writeTextMode(const QString& path, QByteArrayView data)
{
    return replaceFile(path, toTextMode(data));
}

Status appendLine(const QString& path, QStringView line)
{
    const Result<QByteArray> text = gbk::toGbk(line);
    if (!text)
        return makeError(QStringLiteral("append to %1: %2").arg(path, text.error().message));
    // The closing LF is added before the conversion, so it turns into CR LF together with those
    // inside the line.
    const QByteArray disk = toTextMode(*text + '\n');
    // O_APPEND puts each write at the current end of the file, even if another process has added
    // to it since the open.
    Fd fd(::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666));
    if (!fd.valid())
        return fileError(u"open", path, errno);
    // The close is reached only after a complete write, and its failure counts too. In both cases
    // errno still belongs to the call that failed.
    if (!writeAll(systemCalls(), fd.get(), disk) || !fd.close())
        return fileError(u"append to", path, errno);
    return success();
}

} // namespace platform::textfile
