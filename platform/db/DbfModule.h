#pragma once

#include "platform/base/Result.h"

#include <QHash>
#include <QSqlDatabase>
#include <QString>

#include <memory>

namespace platform::db {

// The reads that start afresh on one connection (a query's open or
// requery). The first scan of a table after each opens the file that has
// replaced the table's file, if another program replaced it; other reads and
// every write keep to the file read before, and writes to a replaced file fail.
struct DbfReads
{
    quint64 count = 0;
};

// Registers the DBF virtual-table module on an SQLite connection.
Status registerDbfModule(QSqlDatabase& database, std::shared_ptr<DbfReads> reads);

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
