#pragma once

#include "platform/base/Result.h"

#include <QString>
#include <QStringList>

// The data-source settings file dispPic/xwdata.ini: plain GBK lines ended by
// CR LF (not an INI file), addressed by line number. snapdesk writes it when
// the operator saves the roster's source and field choices; snapdesk, the
// sheet printer and the entry program read it. Plain functions, any thread.
namespace common::roster {

// Line numbers, counted from 0.
enum DataSourceLine
{
    LineSourceKind = 0, // "file" or "udllink"
    LineConnection,     // the file connection's string, or " " for a data link
    LineFileType,       // "dbf", "mdb", "accdb", "gdb", "xls:<path>", or " "
    LineTable,
    LineKeyColumn,
    LineNameColumn,
    LineSexColumn,
    LineAuxColumn1,
    LineAuxColumn2,
    LineAuxColumn3,
    LineSearchColumn,
    LineImageColumn,
    DataSourceLineCount
};

inline const QString SourceKindFile = QStringLiteral("file");
inline const QString SourceKindDataLink = QStringLiteral("udllink");

// The file is read whole; a real one holds twelve short lines.
constexpr qint64 MaxDataSourceFileSize = 64 * 1024;

// dispPic/xwdata.ini of the program folder.
QString dataSourceSettingsPath();

// The lines of the file. A missing file is an error with code ENOENT (the
// callers treat it as "no lines"); a file larger than MaxDataSourceFileSize
// or one that cannot be read is an error naming the path.
platform::Result<QStringList> readDataSourceLines(const QString& path);

// Replaces the file with the lines, each in GBK followed by CR LF, exactly as
// given (untrimmed). The line holding the connection string may carry a
// password, so the file is readable by its owner only. Fails, writing
// nothing, when a line holds a character GBK cannot hold.
platform::Status writeDataSourceLines(const QString& path, const QStringList& lines);

// What the sheet printer and the entry program take from the file: they
// connect only to a data-file source, with its connection string, and open
// its table.
struct FileRoster
{
    QString connectionString;
    QString table;
};

// The data-file source the lines describe, or an error when line 0 is not
// "file" (a data-link source, or no source at all).
platform::Result<FileRoster> fileRosterOf(const QStringList& lines);

} // namespace common::roster
