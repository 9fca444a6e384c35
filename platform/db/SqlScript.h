#pragma once

#include "platform/base/Result.h"

#include <QByteArray>
#include <QString>

// Databases made from SQL text: the templates of our own .mdb files are
// SQLite databases built at build time from a script kept in the sources.
// Plain functions, any thread.
namespace platform::db {

// Who may read and write a database made here.
enum class FileAccess
{
    Default,  // as the process's file mode mask allows
    OwnerOnly // databases that hold credentials
};

// Creates the SQLite database file `path` from `script` (UTF-8 statements
// separated by ";", run in order). The database is built beside `path` and
// renamed into place only when every statement ran, replacing a file that
// was there; on failure `path` is left as it was. The error names the path
// and SQLite's reason.
Status createSqliteDatabase(const QString& path, const QByteArray& script, FileAccess access = FileAccess::Default);

} // namespace platform::db
