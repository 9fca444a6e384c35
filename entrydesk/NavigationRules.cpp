/*
 * Builds the statements that pick roster records and keeps the numbered list of ids the form steps
 * through. The rows of a list or scope statement go into the list through fillNavigationList;
 * FindPosition and PositionOfId then translate between position and id. Removing an entry leaves a
 * gap, so CompactNavigationList has to follow before the list is filled further. Table and column
 * names are quoted by RosterDatabase, whose errors are handed on, while values travel apart from
 * the SQL text.
 */
#include "NavigationRules.h"

#include "platform/db/Connection.h"
#include "platform/db/Query.h"

#include <QStringList>

namespace entrydesk {

int FindPosition(const NavigationList& list, int position)
{
    const auto entry = list.find(position);
    return entry == list.end() ? 0 : entry->second;
}

std::optional<int> PositionOfId(const NavigationList& list, int id)
{
    // The map runs in ascending position, so an id listed twice is found at its lower position.
    // The search is linear in the list's length.
    for (const auto& [position, entryId] : list) {
        if (entryId == id)
            return position;
    }
    return std::nullopt;
}

void RemoveListEntry(NavigationList& list, int position)
{
    // The later entries keep their numbers: taking 2 out of 1, 2, 3 leaves 1 and 3, and
    // FindPosition then gives 0 for 2.
    list.erase(position);
}

void CompactNavigationList(NavigationList& list)
{
    // For example 1→10, 3→30 becomes 1→10, 2→30. Building a second map avoids changing keys while
    // walking over them.
    NavigationList compacted;
    int position = 0;
    for (const auto& entry : list)
        compacted.emplace(++position, entry.second);
    list.swap(compacted);
}

platform::Status fillNavigationList(platform::db::Query& rows, NavigationList& list)
{
    const int id = rows.fieldIndex(QStringLiteral("id"));
    if (id < 0)
        return platform::makeError(QStringLiteral("the roster's rows have no column \"id\""));
    // The size equals the last position only while the list has no gaps. With positions 1 and 3
    // the size is 2, and the first new row would overwrite position 3.
    int position = static_cast<int>(list.size());
    for (rows.first(); !rows.eof(); rows.next())
        list[++position] = rows.value(id).toInt();
    return platform::success();
}

platform::Result<Statement>
listStatement(const RosterDatabase& database, const QString& tableName, const Statement& condition)
{
    const auto table = database.quotedTable(tableName);
    if (!table)
        return table.error();
    // Both texts go in with one arg call, so a "%1" inside the quoted table name is not taken for
    // a placeholder.
    return Statement{QStringLiteral("select id from %1%2").arg(*table, condition.sql), condition.values};
}

platform::Result<Statement>
scopeStatement(const RosterDatabase& database, const QString& tableName, const QString& scope)
{
    const QString trimmed = scope.trimmed();
    if (trimmed == ScopeAll || trimmed == ScopeCurrent)
        return listStatement(database, tableName, {QStringLiteral(" order by id")});
    if (trimmed == ScopeNotEntered)
        return listStatement(database, tableName, {QStringLiteral(" where lrsj is null order by id")});
    return Statement{};
}

namespace {

platform::Result<Statement>
selectWhere(const RosterDatabase& database, const QString& tableName, const QString& condition, const QVariant& value)
{
    const auto table = database.quotedTable(tableName);
    if (!table)
        return table.error();
    return Statement{QStringLiteral("select * from %1 where %2").arg(*table, condition), {value}};
}

// "column LIKE ?" matching the text anywhere, its "%" and "_" taken literally.
platform::Result<Statement>
containsStatement(const RosterDatabase& database, const QString& tableName, const QString& column, const QString& value)
{
    const auto quoted = database.quotedColumn(tableName, column);
    if (!quoted)
        return quoted.error();
    return selectWhere(
        database, tableName, QStringLiteral("%1 like ? escape '\\'").arg(*quoted), platform::db::likeContains(value));
}

} // namespace

QString notAnIntegerMessage(const QString& text)
{
    return QStringLiteral("“%1”不是整数").arg(text);
}

platform::Result<Statement> startRecordStatement(const RosterDatabase& database,
                                                 const QString& tableName,
                                                 const QString& keyColumn,
                                                 const QString& keyValue)
{
    if (keyColumn.isEmpty() || keyValue.isEmpty())
        return Statement{};
    // The id is bound as a number. "12" selects id 12, while "12a" fails the conversion and gives
    // the empty statement.
    if (keyColumn == u"ID" || keyColumn == u"id") {
        bool ok = false;
        const int id = keyValue.toInt(&ok);
        if (!ok)
            return Statement{};
        return selectWhere(database, tableName, QStringLiteral("id=?"), id);
    }
    const auto column = database.quotedColumn(tableName, keyColumn);
    if (!column)
        return column.error();
    return selectWhere(database, tableName, *column + QStringLiteral("=?"), keyValue);
}

platform::Result<Statement> quickQueryStatement(const RosterDatabase& database,
                                                const QString& tableName,
                                                const common::roster::FieldMap& fieldMap,
                                                const QString& condition,
                                                const QString& value)
{
    if (condition == u"身份证号")
        return containsStatement(database, tableName, QStringLiteral("zjhm"), value);
    // The two fixed captions are tested before the field map, so a map entry with the same caption
    // has no effect here. Unlike the start record, a bad number is reported as an error.
    if (condition == u"编号") {
        bool ok = false;
        const int id = value.toInt(&ok);
        if (!ok)
            return platform::makeError(notAnIntegerMessage(value));
        return selectWhere(database, tableName, QStringLiteral("id=?"), id);
    }
    for (const common::roster::ANALYSEFIELD& entry : fieldMap) {
        if (entry.CF == condition)
            return containsStatement(database, tableName, entry.EF, value);
    }
    return platform::makeError(QStringLiteral("the field map has no column captioned \"%1\"").arg(condition));
}

} // namespace entrydesk
