/*
 * Builds a SQLite database from a script under a temporary name next to the target, then restricts
 * its access if asked and renames it over the target. The target's name is touched only by that
 * last step, and the failures handled on the way delete the temporary file.
 */
#include "SqlScript.h"

#include "platform/paths/Paths.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <sqlite3.h>
#include <sys/stat.h>

namespace platform::db {

namespace {

// Runs the script into a new database file; the file is removed on failure.
Status buildDatabase(const QByteArray& file, const QByteArray& script)
{
    // A leftover file would be opened as it stands, and the script would run on top of its old
    // tables.
    std::remove(file.constData());
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(file.constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    QString reason;
    if (rc == SQLITE_OK) {
        char* message = nullptr;
        rc = sqlite3_exec(db, script.constData(), nullptr, nullptr, &message);
        if (rc != SQLITE_OK)
            reason = QString::fromUtf8(message ? message : sqlite3_errstr(rc));
        sqlite3_free(message);
    } else {
        // SQLite usually supplies a handle even when opening fails, and it carries the fuller
        // message; without one, only the code's general text remains. Closing a null handle is
        // harmless.
        reason = QString::fromUtf8(db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
    }
    // Closing flushes the file; a failure here is a failed build as well.
    if (sqlite3_close(db) != SQLITE_OK && rc == SQLITE_OK) {
        rc = SQLITE_ERROR;
        reason = QStringLiteral("the database could not be closed");
    }
    if (rc == SQLITE_OK)
        return success();
    std::remove(file.constData());
    return makeError(reason);
}

} // namespace

Status createSqliteDatabase(const QString& path, const QByteArray& script, FileAccess access)
{
    const QString building = QFileInfo(path).absoluteFilePath() + QStringLiteral(".building");
    const Status built = buildDatabase(QFile::encodeName(building), script);
    if (!built)
        return makeError(QStringLiteral("cannot create the database \"%1\": %2").arg(path, built.error().message));
    // Done before the rename, so the database never appears under its final name with wider
    // access.
    if (access == FileAccess::OwnerOnly && ::chmod(QFile::encodeName(building).constData(), 0600) != 0) {
        // Saved first, because the removal below may overwrite errno.
        const int error = errno;
        std::remove(QFile::encodeName(building).constData());
        return paths::fileError(u"restrict the access to", path, error);
    }
    if (std::rename(QFile::encodeName(building).constData(), QFile::encodeName(path).constData()) != 0) {
        const int error = errno;
        std::remove(QFile::encodeName(building).constData());
        return paths::fileError(u"put the new database in place at", path, error);
    }
    return success();
}

} // namespace platform::db
