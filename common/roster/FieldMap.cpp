/*
 * Fills the field map by position, one row for each entry, and sets the numeric flags in a
 * separate step; filling leaves the flags alone, so either may run first.
 */
#include "FieldMap.h"

#include "platform/db/Query.h"

namespace common::roster {

void fillFieldMap(platform::db::Query& rows, FieldMap& map)
{
    if (!rows.isOpen() || rows.isEmpty())
        return;
    rows.first();
    for (ANALYSEFIELD& entry : map) {
        entry.EF = rows.fieldByName(QStringLiteral("EF")).toString().trimmed();
        entry.CF = rows.fieldByName(QStringLiteral("CF")).toString().trimmed();
        rows.next();
    }
}

void initNumericFlags(FieldMap& map)
{
    for (ANALYSEFIELD& entry : map)
        entry.flag = 0;
    map[0].flag = 1;
    map[46].flag = 1;
}

} // namespace common::roster
