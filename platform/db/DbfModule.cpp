#include "DbfModule.h"

namespace platform::db {

Status attachDbfFolder(QSqlDatabase&, const QString&)
{
    return makeError(QStringLiteral("FoxPro tables are not available yet"));
}

} // namespace platform::db
