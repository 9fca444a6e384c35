/*
 * Turns a table name, a field map and a condition into SQL text with "?" placeholders and a list
 * of values to bind. Column names are looked up in the catalog read through the connection and
 * quoted before they enter the text, while values go only into the list. Terms are handled in
 * order, so the placeholders and the values line up. BuildWhere returns the clause alone and
 * BuildSelect sets the same clause into a full select; the first failure ends either one with its
 * error.
 */
#include "RecordQuery.h"

#include "platform/db/Connection.h"

#include <QLocale>

namespace common::rosterquery {

namespace {

using platform::makeError;

// The catalog's columns of the table, found case-insensitively.
class CatalogColumns
{
public:
    CatalogColumns(const platform::db::Connection& connection, QList<platform::db::Column> columns)
        : m_connection(connection)
        , m_columns(std::move(columns))
    {}

    // Quotes the catalog's spelling, not the one passed in, so "ID" yields the column stored as
    // "id". A name without a match, such as an empty one, is an error.
    platform::Result<QString> quoted(const QString& name) const
    {
        for (const platform::db::Column& column : m_columns) {
            if (column.name.compare(name, Qt::CaseInsensitive) == 0)
                return m_connection.quote(column.name);
        }
        return makeError(QStringLiteral("the column \"%1\" does not exist in the roster table").arg(name));
    }

private:
    // Held by reference, so this object must not outlive the connection.
    const platform::db::Connection& m_connection;
    QList<platform::db::Column> m_columns;
};

platform::Result<QVariant> numberOf(const QVariant& value)
{
    if (value.typeId() != QMetaType::QString)
        return value;
    const QString text = value.toString().trimmed();
    const QLocale c = QLocale::c();
    bool ok = false;
    // Whole numbers are tried first because a double cannot hold every large one: 9007199254740993
    // would lose its last digit. "12" becomes the integer 12, while "1.5" fails here and becomes a
    // real below. The C locale keeps the decimal point independent of the system's settings.
    if (const qlonglong whole = c.toLongLong(text, &ok); ok)
        return QVariant(whole);
    if (const double real = c.toDouble(text, &ok); ok)
        return QVariant(real);
    return makeError(QStringLiteral("'%1' is not a valid number").arg(value.toString()));
}

const char* operatorText(Compare compare)
{
    switch (compare) {
    case Compare::Equal:
        return "=";
    case Compare::Contains:
        return "LIKE";
    case Compare::Greater:
        return ">";
    case Compare::Less:
        return "<";
    case Compare::GreaterEqual:
        return ">=";
    case Compare::LessEqual:
        return "<=";
    }
    return "=";
}

platform::Result<QString> termSql(const CatalogColumns& columns, const Term& term, QVariantList& values)
{
    const auto column = columns.quoted(term.column);
    if (!column)
        return column.error();
    // A LIKE term ignores the numeric flag and matches as text. The ESCAPE clause declares the
    // backslash as escape character, so it must agree with the patterns likeContains produces.
    if (term.compare == Compare::Contains) {
        values.append(platform::db::likeContains(term.value.toString()));
        return *column + QStringLiteral(" LIKE ? ESCAPE '\\'");
    }
    QVariant value = term.value;
    if (term.numeric) {
        const auto number = numberOf(value);
        if (!number)
            return number.error();
        value = *number;
    }
    values.append(value);
    return QStringLiteral("%1 %2 ?").arg(*column, QLatin1String(operatorText(term.compare)));
}

platform::Result<Statement> whereOf(const CatalogColumns& columns, const Condition& condition)
{
    Statement statement;
    QStringList terms;
    for (const Term& term : condition.terms) {
        const auto sql = termSql(columns, term, statement.values);
        if (!sql)
            return sql.error();
        // Each term has its own parentheses; a = ? and b > ? under Or become " WHERE (a = ?) OR (b
        // > ?)". One relation joins all terms, so And and Or cannot be mixed.
        terms << QStringLiteral("(%1)").arg(*sql);
    }
    if (!terms.isEmpty()) {
        const QString joiner = condition.relation == Relation::Or ? QStringLiteral(" OR ") : QStringLiteral(" AND ");
        statement.sql = QStringLiteral(" WHERE ") + terms.join(joiner);
    }
    return statement;
}

platform::Result<CatalogColumns> catalogOf(const platform::db::Connection& connection, const QString& table)
{
    const auto catalog = connection.columns(table);
    if (!catalog)
        return catalog.error();
    return CatalogColumns(connection, *catalog);
}

} // namespace

std::optional<Compare> compareOf(QStringView op)
{
    // clang-format off
    static const std::pair<const char16_t*, Compare> operators[]{
        {u"=", Compare::Equal}, {u"LIKE", Compare::Contains}, {u">", Compare::Greater},
        {u"<", Compare::Less}, {u">=", Compare::GreaterEqual}, {u"<=", Compare::LessEqual}};
    // clang-format on
    for (const auto& [text, compare] : operators) {
        // The comparison is case-sensitive, so "like" is not recognised.
        if (op == QStringView(text))
            return compare;
    }
    return std::nullopt;
}

// " 42 " gives 42, while "2147483648" exceeds 32 bits and fails. The error quotes the text
// untrimmed.
platform::Result<int> integerValue(const QString& text)
{
    bool ok = false;
    const int value = QLocale::c().toInt(text.trimmed(), &ok);
    if (!ok)
        return makeError(QStringLiteral("'%1' is not a valid integer value").arg(text));
    return value;
}

platform::Result<Statement>
BuildWhere(const platform::db::Connection& connection, const QString& table, const Condition& condition)
{
    // The clause does not contain the table name; this call is made only for its check, so an
    // unknown table fails here.
    if (const auto quotedTable = connection.quotedTable(table); !quotedTable)
        return quotedTable.error();
    const auto columns = catalogOf(connection, table);
    if (!columns)
        return columns.error();
    return whereOf(*columns, condition);
}

platform::Result<Statement> BuildSelect(const platform::db::Connection& connection,
                                        const QString& table,
                                        const common::roster::FieldMap& fieldMap,
                                        const Condition& condition)
{
    const auto quotedTable = connection.quotedTable(table);
    if (!quotedTable)
        return quotedTable.error();
    const auto catalog = catalogOf(connection, table);
    if (!catalog)
        return catalog.error();
    const CatalogColumns& columns = *catalog;

    QStringList select;
    // The field map's order becomes the column order of the result, and the trimmed captions
    // become its column names.
    for (const common::roster::ANALYSEFIELD& entry : fieldMap) {
        const auto column = columns.quoted(entry.EF.trimmed());
        if (!column)
            return column.error();
        select << QStringLiteral("%1 AS %2").arg(*column, connection.quote(entry.CF.trimmed()));
    }

    auto where = whereOf(columns, condition);
    if (!where)
        return where.error();
    // The ordering needs this column even when the field map does not list it, so a table without
    // it fails before any SQL is returned.
    const auto id = columns.quoted(QStringLiteral("id"));
    if (!id)
        return id.error();

    // The clause's statement is reused so that its values carry over. They still match the
    // placeholders, because the text put around the clause adds none.
    Statement statement = std::move(*where);
    statement.sql = QStringLiteral("SELECT %1 FROM %2").arg(select.join(QStringLiteral(", ")), *quotedTable) +
                    statement.sql + QStringLiteral(" ORDER BY %1").arg(*id);
    return statement;
}

} // namespace common::rosterquery
