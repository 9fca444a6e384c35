#pragma once

#include "platform/base/Result.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <cstddef>
#include <sys/types.h>

// Whole files: plain-line settings files addressed by line number, the C
// runtime's text mode, and the atomic replace every rewritten file goes
// through. Text is GBK on disk and QString in the programs. Functions are
// free of state and may be called from any thread; file-system failures come
// back as an Error naming the path and the OS reason, with errno as its code.
namespace platform::textfile {

// The system calls the atomic replace makes. Tests put in a call that fails
// to show that a failed write leaves the old file as it was.
struct FileSystemCalls
{
    ssize_t (*write)(int fd, const void* data, std::size_t size);
    int (*fsync)(int fd);
    int (*rename)(const char* from, const char* to);
};

// The real calls.
FileSystemCalls systemCalls();

// The whole file. A missing file is an error with code ENOENT.
Result<QByteArray> readBytes(const QString& path);

// Settings files hold a few kilobytes. One larger than a megabyte is taken for a
// damaged file and is not read: its readers keep their defaults.
inline constexpr qsizetype MaxSettingsFileBytes = 1024 * 1024;

// The whole of a settings file: as readBytes, but a file larger than
// MaxSettingsFileBytes is refused before it is read, with an error naming it
// (code EFBIG). Each refused file is also logged once per process, for the
// readers that keep their defaults without a word.
Result<QByteArray> readSettingsBytes(const QString& path);

// Replaces the file with `bytes` in one piece: writes a temporary file in the
// same folder, flushes it to disk and renames it over the old one. On any
// failure the old file stays untouched and the temporary file is removed.
// A replaced file keeps its permission bits; a new file gets 0666 less umask.
Status replaceFile(const QString& path, QByteArrayView bytes);
Status replaceFile(const QString& path, QByteArrayView bytes, const FileSystemCalls& calls);

// The longest file name, in bytes of the file system's encoding, that
// replaceFile can write: its temporary beside the target carries the name and
// a suffix, and both must fit within the file system's NAME_MAX.
qsizetype longestReplaceableName();

// replaceFile for a file that holds credentials: the new file is readable and
// writable by its owner only, whatever the old one allowed.
Status replacePrivateFile(const QString& path, QByteArrayView bytes);

// Replaces `to` with a copy of `from` in one piece (replaceFile): when
// `from` cannot be read or the copy cannot be written, `to` stays as it was.
Status replaceWithCopy(const QString& from, const QString& to);

// Splits GBK text into lines at CR LF, LF or a lone CR. A line end after the
// last line does not start another line; empty input has no lines. Bytes
// that are not GBK become U+FFFD.
QStringList splitLines(QByteArrayView bytes);

// The lines in GBK, each followed by CR LF. Fails, naming the character, when
// a line holds text GBK cannot hold.
Result<QByteArray> joinLines(const QStringList& lines);

// readSettingsBytes and splitLines.
Result<QStringList> readLines(const QString& path);

// joinLines and replaceFile: the whole file in one piece, CR LF after every line.
Status writeLines(const QString& path, const QStringList& lines);

// Line `index` counted from 0, or the empty text past the last line.
QString lineAt(const QStringList& lines, qsizetype index);

// Line `number` counted from 1, or the empty text when there is no such line.
QString lineNumber(const QStringList& lines, qsizetype number);

// The C runtime's text mode. Writing turns every LF byte into CR LF (an LF
// already preceded by CR included); reading turns every CR LF pair back into
// LF. Every other byte passes unchanged: 0x1A is data, not an end of file,
// and a lone CR stays. Binary records written through text mode round-trip
// exactly.
QByteArray toTextMode(QByteArrayView data);
QByteArray fromTextMode(QByteArrayView disk);

// readSettingsBytes and fromTextMode.
Result<QByteArray> readTextMode(const QString& path);

// toTextMode and replaceFile.
Status writeTextMode(const QString& path, QByteArrayView data);

// Appends one line in GBK and text mode (an LF inside becomes CR LF, CR LF
// ends it), creating the file when missing. Fails without writing when the
// text holds a character GBK cannot hold.
Status appendLine(const QString& path, QStringView line);

} // namespace platform::textfile
