/*
 * Reads a query's records into memory and stamps them with a print time and a raised print count,
 * in the database and in the copy alike. readRecords gives the field names and rows that
 * stampRecords works on. Before the first write, stampRecords resolves the columns and field
 * positions once, then updates the rows one by one by id.
 */
#include "PrintStamps.h"

#include "common/roster/RosterDates.h"
#include "common/rosterquery/RecordQuery.h"
#include "platform/clock/Clock.h"
#include "platform/db/Query.h"

namespace formsheet {

namespace {

using platform::makeError;

const QString TimeCaption = QStringLiteral("打印时间");
const QString CountCaption = QStringLiteral("打印次数");

platform::Error fieldNotFound(const QString& name)
{
    return makeError(QStringLiteral("Field '%1' not found").arg(name));
}

// Where the stamps go: the roster's columns and the records' fields.
struct StampTargets
{
    // Takes the time, the count and the id, in that order; the three indexes below are positions
    // within a record's row.
    QString sql;
    qsizetype key = -1;
    qsizetype time = -1;
    qsizetype count = -1;
};

// Resolves everything before a row is touched, so a missing table, column or field is reported
// with nothing written. The update needs column names, while the positions are searched by caption
// in the records' fields.
platform::Result<StampTargets> targets(const common::rosterquery::RosterDatabase& database,
                                       const QString& tableName,
                                       const common::roster::FieldMap& fieldMap,
                                       const QStringList& fields)
{
    // An id column without a map entry keeps its own name, so the records may carry it as plain
    // "id".
    const auto captionOf = [&fieldMap](const QString& column) -> QString {
        for (const common::roster::ANALYSEFIELD& entry : fieldMap) {
            if (entry.EF.compare(column, Qt::CaseInsensitive) == 0)
                return entry.CF;
        }
        return column;
    };
    const auto columnOf = [&](const QString& caption) -> platform::Result<QString> {
        for (const common::roster::ANALYSEFIELD& entry : fieldMap) {
            if (entry.CF == caption)
                return database.quotedColumn(tableName, entry.EF);
        }
        return fieldNotFound(caption);
    };
    StampTargets t;
    const auto table = database.quotedTable(tableName);
    if (!table)
        return table.error();
    const auto key = database.quotedColumn(tableName, QStringLiteral("id"));
    if (!key)
        return key.error();
    const auto time = columnOf(TimeCaption);
    if (!time)
        return time.error();
    const auto count = columnOf(CountCaption);
    if (!count)
        return count.error();
    const std::pair<QString, qsizetype*> wanted[] = {
        {captionOf(QStringLiteral("id")), &t.key}, {TimeCaption, &t.time}, {CountCaption, &t.count}};
    for (const auto& [caption, index] : wanted) {
        *index = fields.indexOf(caption);
        if (*index < 0)
            return fieldNotFound(caption);
    }
    t.sql = QStringLiteral("update %1 set %2=?, %3=? where %4=?").arg(*table, *time, *count, *key);
    return t;
}

} // namespace

SheetRecords readRecords(platform::db::Query& query)
{
    SheetRecords records;
    // The rows are read by number below, so they all have to be fetched first.
    query.fetchAll();
    for (int f = 0; f < query.fieldCount(); ++f)
        records.fields << query.fieldName(f);
    for (int row = 0; row < query.fetchedRowCount(); ++row) {
        QStringList values;
        for (int f = 0; f < query.fieldCount(); ++f)
            values << query.valueAt(row, f).toString();
        records.rows.push_back(std::move(values));
    }
    return records;
}

// Stops at the first error. If the third row fails, the first two are already stamped in the
// database and in records, and the rest are unchanged.
platform::Status stampRecords(common::rosterquery::RosterDatabase& database,
                              const QString& tableName,
                              const common::roster::FieldMap& fieldMap,
                              const platform::clock::Clock& clock,
                              SheetRecords& records)
{
    const auto t = targets(database, tableName, fieldMap, records.fields);
    if (!t)
        return t.error();
    for (QStringList& row : records.rows) {
        const QString counted = row[t->count].trimmed();
        // A blank count means never printed and starts from 0, so " " becomes 1 and "4" becomes 5.
        // Other text that is no integer ends the run with an error.
        const auto count = counted.isEmpty() ? platform::Result<int>(0) : common::rosterquery::integerValue(counted);
        if (!count)
            return count.error();
        const auto id = common::rosterquery::integerValue(row[t->key]);
        if (!id)
            return id.error();
        const QString time = common::roster::dateTimeText(clock.currentDateTime());
        if (const auto written = database.connection().execute(t->sql, {time, *count + 1, *id}); !written)
            return written.error();
        // The copy changes only after the update succeeded, so it does not show a stamp the
        // database refused.
        row[t->time] = time;
        row[t->count] = QString::number(*count + 1);
    }
    return platform::success();
}

} // namespace formsheet
