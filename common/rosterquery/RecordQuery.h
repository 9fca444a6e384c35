#pragma once

#include "RosterDatabase.h"

#include "common/roster/FieldMap.h"
#include "platform/base/Result.h"

#include <QList>
#include <QString>
#include <QStringView>
#include <QVariant>

#include <optional>

namespace platform::db {
class Connection;
}

// The record statements of the sheet printer and the entry program: every
// roster column under its caption, from the roster table, restricted by the
// condition of a selection, in id order. Names come from the field map, the
// settings files and the operator's typing, so each is checked against the
// roster's catalog and quoted; values are always bound. Plain functions,
// the thread of the connection.
namespace common::rosterquery {

enum class Compare
{
    Equal,
    Contains, // the value anywhere in the column's text, "%" and "_" matching only themselves
    Greater,
    Less,
    GreaterEqual,
    LessEqual
};

// One comparison of a column with a value.
struct Term
{
    QString column; // as named; empty names no column and fails the statement
    Compare compare = Compare::Equal;
    QVariant value;       // a text, or an integer
    bool numeric = false; // compare as a number: a text value must then be one
};

enum class Relation
{
    And,
    Or
};

// No term selects every record; two terms are joined by the relation.
struct Condition
{
    QList<Term> terms;
    Relation relation = Relation::And;
};

// The comparison an operator of the combined query stands for: "=", "LIKE",
// ">", "<", ">=", "<=", exactly; nothing for any other text.
std::optional<Compare> compareOf(QStringView op);

// The integer a text stands for, as the programs' integer conversion reads
// it (surrounding blanks allowed, 32 bits); anything else is the conversion
// error "'<text>' is not a valid integer value".
platform::Result<int> integerValue(const QString& text);

// The condition as a clause (" WHERE (a) AND (b)"; empty without terms)
// with its values bound. Fails when the table or a column of the condition
// is not in the roster's catalog, or a numeric comparison's value is no
// number.
platform::Result<Statement>
BuildWhere(const platform::db::Connection& connection, const QString& table, const Condition& condition);

// The select statement for the condition. Fails when the table, a column of
// the field map or of the condition is not in the roster's catalog, or a
// numeric comparison's value is no number.
platform::Result<Statement> BuildSelect(const platform::db::Connection& connection,
                                        const QString& table,
                                        const common::roster::FieldMap& fieldMap,
                                        const Condition& condition);

} // namespace common::rosterquery
