#pragma once

#include "common/roster/FieldMap.h"
#include "common/rosterquery/RosterDatabase.h"
#include "platform/base/Result.h"

#include <QString>

#include <map>
#include <optional>

namespace platform::db {
class Query;
}

// The rules by which the entry form moves through the roster: the list of
// record ids it steps through, the statements of the scopes, of the start
// record and of the quick query, all with their values bound. No widgets; plain functions.
namespace entrydesk {

using common::rosterquery::RosterDatabase;
using common::rosterquery::Statement;

// Position 1 ... n -> record id; id 0 stands for no record.
using NavigationList = std::map<int, int>;

// The scope box's choices.
inline const QString ScopeCurrent = QStringLiteral("当前");
inline const QString ScopeAll = QStringLiteral("所有");
inline const QString ScopeNotEntered = QStringLiteral("未录入");

// The id at a position, 0 when the list holds none there.
int FindPosition(const NavigationList& list, int position);
// The first position holding the id.
std::optional<int> PositionOfId(const NavigationList& list, int id);
void RemoveListEntry(NavigationList& list, int position);
// Renumbers the entries 1 ... n in their order.
void CompactNavigationList(NavigationList& list);
// Appends the `id` of every row of an open query, in the query's order,
// numbered on from the list's size. A result without an id column is an error.
platform::Status fillNavigationList(platform::db::Query& rows, NavigationList& list);

// The ids of the roster under a condition ("" or " where ... order by id",
// its values bound).
platform::Result<Statement>
listStatement(const RosterDatabase& database, const QString& tableName, const Statement& condition);

// The ids of a scope: the whole roster ("所有", "当前") or the records not yet
// entered ("未录入"), by id; an empty statement for any other scope text.
platform::Result<Statement>
scopeStatement(const RosterDatabase& database, const QString& tableName, const QString& scope);

// The handed-over person's record: by id when the key column is "ID" or
// "id", else by the key column's text. An empty statement when either is
// empty or an id that is no whole number, which finds nothing.
platform::Result<Statement> startRecordStatement(const RosterDatabase& database,
                                                 const QString& tableName,
                                                 const QString& keyColumn,
                                                 const QString& keyValue);

// The quick query of a condition caption and a value (both trimmed): "身份证号"
// searches the identity numbers, "编号" takes the record with that id, any
// other caption the field map's column of that caption; "contains" searches
// match the value's own "%" and "_" literally.
platform::Result<Statement> quickQueryStatement(const RosterDatabase& database,
                                                const QString& tableName,
                                                const common::roster::FieldMap& fieldMap,
                                                const QString& condition,
                                                const QString& value);

// The reason a text is no whole number, as the operator reads it.
QString notAnIntegerMessage(const QString& text);

} // namespace entrydesk
