#pragma once

#include "common/roster/FieldMap.h"
#include "common/rosterquery/RosterDatabase.h"
#include "platform/base/Result.h"

#include <QStringList>

#include <vector>

namespace platform::clock {
class Clock;
}

// The records a print run works on and the stamps it leaves on them. No
// widgets; the thread of the roster connection.
namespace formsheet {

// The records of the query as the sheets read them: the column names (the
// captions of the record statement) and each record's values as text.
struct SheetRecords
{
    QStringList fields;
    std::vector<QStringList> rows;
};

// Reads every record of an open query.
SheetRecords readRecords(platform::db::Query& query);

// Writes "打印时间" (now, as the programs write times) and "打印次数" (its
// value plus one, an empty value counting as 0) into each record, addressed
// by the record's own id through a bound statement, and puts the stamps
// written into the records. The first failure stops the run: the records
// before it keep their stamps.
platform::Status stampRecords(common::rosterquery::RosterDatabase& database,
                              const QString& tableName,
                              const common::roster::FieldMap& fieldMap,
                              const platform::clock::Clock& clock,
                              SheetRecords& records);

} // namespace formsheet
