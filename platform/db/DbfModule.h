#pragma once

#include "platform/base/Result.h"

#include <QHash>
#include <QSqlDatabase>
#include <QString>

#include <map>
#include <memory>

namespace platform::dbf {
class Table;
}

namespace platform::db {

// The DBF tables attached on one connection, by lower-case name.
struct DbfTables
{
    struct Attached
    {
        QString name; // the SQL table's, as attached
        dbf::Table* table = nullptr;
    };
    std::map<QString, Attached> byName;
};

// Registers the DBF virtual-table module on an SQLite connection.
Status registerDbfModule(QSqlDatabase& database, std::shared_ptr<DbfTables> tables);

// Runs before a query's open or requery. A table whose file another program
// replaced (a conversion, a copy moved over it) is read from the new file
// from now on; one whose new file has other fields is attached anew; one
// whose file is gone is detached. Other reads and every write keep to the
// file read before, and writes to a replaced file fail.
void followReplacedDbfTables(QSqlDatabase& database, DbfTables& tables);

// Makes one virtual table for each .dbf file of the folder that has none
// yet, named after the file without its extension. Reads and writes go
// straight to the files; there is no transaction around them. Tables that
// cannot be opened are left out; their reasons come back by lower-case name.
QHash<QString, QString> attachNewDbfTables(QSqlDatabase& database, const QString& folder);

// FoxPro's "CREATE TABLE name (field type[(length[, decimals])] [NULL] [AUTOINC], ...)"
// on a DBF folder: writes a new, empty Visual FoxPro table file (replacing
// one of that name) and attaches it. Returns false when the statement is no
// CREATE TABLE, so that SQLite runs it.
Result<bool> runDbfDefinition(QSqlDatabase& database, const QString& folder, const QString& sql);

} // namespace platform::db
