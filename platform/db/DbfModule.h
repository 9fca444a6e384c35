#pragma once

#include "platform/base/Result.h"

#include <QSqlDatabase>
#include <QString>

namespace platform::db {

// Registers the DBF virtual-table module on an SQLite connection and makes
// one virtual table for each .dbf file of the folder, named after the file
// without its extension. Reads and writes go straight to the files.
Status attachDbfFolder(QSqlDatabase& database, const QString& folder);

} // namespace platform::db
