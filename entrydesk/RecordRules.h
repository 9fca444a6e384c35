#pragma once

#include "IDINFORMATION.h"

#include "common/roster/RosterDates.h"
#include "common/rosterquery/RosterDatabase.h"
#include "platform/base/Result.h"

#include <QDate>
#include <QDateTime>
#include <QString>

#include <optional>

namespace platform::db {
class Query;
}

// The rules by which a roster record becomes an IDINFORMATION and goes back
// to the roster. No widgets; plain functions.
namespace entrydesk {

using common::rosterquery::RosterDatabase;
using common::rosterquery::Statement;

// The date pickers' zero date, which stands for "no date".
inline const QDate ZeroDate{1899, 12, 30};

// The current row of a record query as a record: fields 0 to 41 by their
// column names, trimmed, NULL and a stored "(null)" read as empty; the entry
// time stays empty. Without a current row every field is empty. A column the
// result lacks is an error.
platform::Result<IDINFORMATION> ReadRecord(const platform::db::Query& query);

// A roster date text (separators already rewritten to "/") as year/month/day
// with an optional time "H:mm[:ss]"; nothing for an empty text or one that is
// no valid date.
std::optional<QDateTime> ParseDate(const QString& text);

using common::roster::dateTimeText;
using common::roster::shortDateText;

// The UPDATE that writes fields 0 to 42 under their upper-case column names
// (as the catalog spells them) for the row whose id is `id`, every value bound.
platform::Result<Statement>
saveStatement(const RosterDatabase& database, const QString& tableName, const IDINFORMATION& record, int id);

// A value longer than its roster column holds.
struct OversizeValue
{
    int field;
    qsizetype bytes; // the value's length in GBK bytes
    int width;       // what the column holds
};

// The first field whose value is too long for its column, where the roster
// gives its columns' widths in bytes (the character columns of a DBF table,
// which hold GBK text): the database would refuse the whole save.
std::optional<OversizeValue>
oversizeValue(RosterDatabase& database, const QString& tableName, const IDINFORMATION& record);

// The status line shown for a record ("  录入范围：..."), the scope as given
// (trimmed) or "无" when it is empty.
QString statusText(const QString& scope, int id);

// The status line of a form that holds no record.
inline const QString NoRecordStatus = QStringLiteral("  录入范围：无    当前编号：无");

// The current number the status line shows: the text after its second "：",
// trimmed ("无" while the form holds no record).
QString currentNumberOf(const QString& statusLine);

} // namespace entrydesk
