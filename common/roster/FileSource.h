#pragma once

#include <QString>
#include <QStringView>

// The connection string of a roster kept in a data file, as the operator
// picks it in the open dialog: a FoxPro table (its folder is the source), an
// Access-role database, an Interbase or Firebird file, or a spreadsheet (its
// conversion table temp.dbf in the program folder is the source). Plain
// functions, any thread.
namespace common::roster {

struct FileSource
{
    QString extension;        // text after the path's last ".", in lower case
    QString fileType;         // the roster's file type: the extension, "xlsx" recorded as "xls"
    QString connectionString; // empty for an extension no roster comes in
    QString tableText;        // the table the roster shows at once (FoxPro and spreadsheets), else empty
    bool spreadsheet = false;
};

// The source for the chosen file. `programDir` is the program folder, where
// a spreadsheet's conversion table is written.
FileSource fileSourceFor(const QString& path, const QString& programDir);

// The FoxPro connection string of a folder of free tables.
QString foxProConnectionString(const QString& folder);

// The folder of a path: the text before its last separator; the root keeps
// its separator ("/a.dbf" is in "/").
QString folderOf(QStringView path);

// The file name without folder and without the text from its last ".".
QString baseNameOf(QStringView path);

// A value as it may stand in a connection string: as it is, unless a ";", a
// quote or outer blanks would change what the string says; then between
// double quotes with inner double quotes doubled. A file name can then never
// add or replace a property of the connection.
QString connectionValue(const QString& value);

} // namespace common::roster
