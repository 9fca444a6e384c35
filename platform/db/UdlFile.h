#pragma once

#include "platform/base/Result.h"

#include <QString>

// Data-link files (.udl): UTF-16LE text with a byte-order mark, the line
// "[oledb]", a comment line and the OLE DB init string. Plain functions, any
// thread.
namespace platform::db::udl {

// The largest data-link file read; real ones hold one short line.
constexpr qint64 MaxFileSize = 64 * 1024;

// The init string of the file. An empty file, one without "[oledb]" or
// without an init string, or text that is not UTF-16 fails with a message
// naming the file (never the init string: it may hold a password).
Result<QString> read(const QString& path);

// The file's bytes for an init string.
QByteArray encode(const QString& initString);

// Decodes the bytes of a data-link file; `path` only names it in errors.
Result<QString> decode(const QByteArray& bytes, const QString& path);

// Writes the file whole (temporary file, then rename). A file whose init
// string holds a password is readable by its owner only.
Status write(const QString& path, const QString& initString);

} // namespace platform::db::udl
