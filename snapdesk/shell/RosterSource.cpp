/*
 * Holds two connections, one for each Road, and binds a single roster query to at most one of them
 * at a time. Connecting a road closes it, opens it again and then binds it, which replaces the
 * query and tells the listener. Table and column names pass through the bound connection's catalog
 * before they enter SQL, while search text is bound as a value. Methods that need a source fail
 * with an error while none is bound.
 */
#include "RosterSource.h"

#include "RosterRules.h"

#include "platform/db/Query.h"

namespace snapdesk {

RosterSource::RosterSource() = default;

RosterSource::~RosterSource()
{
    // Announces null to the listener and drops the query while the connections still exist.
    // Whatever the listener captured must therefore still be alive at this point.
    bind(Road::None);
}

void RosterSource::setQueryListener(std::function<void(platform::db::Query*)> listener)
{
    // Does not report a query that already exists; the listener hears of the next change.
    m_listener = std::move(listener);
}

const platform::db::Connection* RosterSource::bound() const
{
    switch (m_road) {
    case Road::File:
        return &m_file;
    case Road::DataLink:
        return &m_link;
    case Road::None:
        break;
    }
    return nullptr;
}

// Order matters: the listener hears null while the old query is still valid, then the query and
// the field list go, and the new query is announced once it is complete. The new query has no SQL
// yet. m_table is left as it was.
void RosterSource::bind(Road road)
{
    // The grid lets go of the old query before it goes.
    if (m_listener)
        m_listener(nullptr);
    m_query.reset();
    closeFieldTable();
    m_road = road;
    if (road == Road::File)
        m_query = std::make_unique<platform::db::Query>(m_file);
    else if (road == Road::DataLink)
        m_query = std::make_unique<platform::db::Query>(m_link);
    if (m_listener && m_query)
        m_listener(m_query.get());
}

platform::db::Connection& RosterSource::connectionOf(Road road)
{
    // Road::None would fall to the data link, so callers rule it out first.
    return road == Road::File ? m_file : m_link;
}

void RosterSource::disconnect(Road road)
{
    // The query bound to this road must go before its connection closes. A query bound to the
    // other road is left alone.
    if (m_road == road)
        bind(Road::None);
    connectionOf(road).close();
}

platform::Status RosterSource::connect(Road road, const QString& connectionString)
{
    // A failed open leaves this road closed, but a binding to the other road survives it. On
    // success bind() takes the query away from the other road, whose connection stays open.
    disconnect(road);
    if (auto opened = connectionOf(road).open(connectionString); !opened)
        return opened;
    bind(road);
    return platform::success();
}

void RosterSource::disconnectFile()
{
    disconnect(Road::File);
}

platform::Status RosterSource::connectFile(const QString& connectionString)
{
    return connect(Road::File, connectionString);
}

void RosterSource::disconnectDataLink()
{
    disconnect(Road::DataLink);
}

platform::Status RosterSource::connectDataLink(const QString& udlPath)
{
    return connect(Road::DataLink, QStringLiteral("FILE NAME=") + udlPath);
}

QString RosterSource::fileConnectionString() const
{
    // Empty while the file connection is closed, even if the data link is bound.
    return m_file.isOpen() ? m_file.connectionString() : QString();
}

platform::Result<QStringList> RosterSource::tables() const
{
    const platform::db::Connection* connection = bound();
    if (!connection)
        return platform::makeError(QStringLiteral("no roster source is connected"));
    return connection->tables();
}

platform::Result<QStringList> RosterSource::openFieldTable(const QString& table)
{
    // Closed first, so that a failure below leaves no columns of the previous table behind.
    closeFieldTable();
    const platform::db::Connection* connection = bound();
    if (!connection)
        return platform::makeError(QStringLiteral("no roster source is connected"));
    auto columns = connection->columns(table);
    if (!columns)
        return columns.error();
    m_fieldColumns = *columns;
    m_fieldTableOpen = true;
    QStringList names;
    for (const platform::db::Column& column : m_fieldColumns)
        names.append(column.name);
    return names;
}

void RosterSource::closeFieldTable()
{
    m_fieldTableOpen = false;
    m_fieldColumns.clear();
}

std::optional<platform::db::Column> RosterSource::fieldTableColumn(const QString& name) const
{
    for (const platform::db::Column& column : m_fieldColumns) {
        // The first match wins. A closed field list is empty, so it finds nothing.
        if (column.name.compare(name, Qt::CaseInsensitive) == 0)
            return column;
    }
    return std::nullopt;
}

platform::Status RosterSource::openSelect(const QString& sql, const QVariantList& values)
{
    // Needs a query, so callers check that a source is bound before coming here.
    m_query->close();
    m_query->setSql(sql);
    m_query->setParams(values);
    return m_query->open();
}

platform::Status RosterSource::openRoster(const QString& table)
{
    return searchRoster(table, QString(), QString());
}

platform::Status RosterSource::searchRoster(const QString& table, const QString& column, const QString& text)
{
    const platform::db::Connection* connection = bound();
    if (!connection || !m_query)
        return platform::makeError(QStringLiteral("no roster source is connected"));
    // Set before the table is checked, so it names the last table asked for even when opening it
    // fails.
    m_table = table;
    auto quotedTable = connection->quotedTable(table);
    if (!quotedTable) {
        // Closes the previous roster, so that its rows are not taken for those of the table that
        // was refused.
        m_query->close();
        return quotedTable.error();
    }
    // Without a text the column is not looked at, which lets openRoster pass an empty one.
    if (text.isEmpty())
        return openSelect(QStringLiteral("select * from ") + *quotedTable, {});
    auto quotedColumn = connection->quotedColumn(table, column);
    if (!quotedColumn) {
        m_query->close();
        return quotedColumn.error();
    }
    // Both names are filled in by one arg() call, so a "%2" inside a table name is not replaced in
    // turn.
    return openSelect(QStringLiteral("select * from %1 where %2 like ? escape '\\'").arg(*quotedTable, *quotedColumn),
                      {containsPattern(text)});
}

platform::Result<std::vector<QStringList>> RosterSource::selectColumns(const QString& table, const QStringList& columns)
{
    if (m_road == Road::None)
        return platform::makeError(QStringLiteral("no roster source is connected"));
    platform::db::Connection& connection = connectionOf(m_road);
    auto quotedTable = connection.quotedTable(table);
    if (!quotedTable)
        return quotedTable.error();
    QStringList selected;
    for (const QString& column : columns) {
        if (column.isEmpty()) {
            // Keeps the positions of the result aligned with the request: name, empty, id selects
            // name, ' ', id.
            selected << QStringLiteral("' '");
            continue;
        }
        auto quoted = connection.quotedColumn(table, column);
        if (!quoted)
            return quoted.error();
        selected << *quoted;
    }
    platform::db::Query query(connection);
    query.setSql(QStringLiteral("select %1 from %2").arg(selected.join(u", "), *quotedTable));
    if (auto opened = query.open(); !opened)
        return opened.error();
    // The loop below runs to the fetched row count, so all rows have to be fetched first.
    query.fetchAll();
    std::vector<QStringList> rows;
    rows.reserve(size_t(query.fetchedRowCount()));
    for (int row = 0; row < query.fetchedRowCount(); ++row) {
        QStringList values;
        for (int field = 0; field < query.fieldCount(); ++field)
            values << query.valueAt(row, field).toString();
        rows.push_back(std::move(values));
    }
    return rows;
}

platform::Status RosterSource::requery()
{
    if (!rosterOpen())
        return platform::makeError(QStringLiteral("the roster is not open"));
    // Runs the statement and values set by the last openSelect again.
    return m_query->requery();
}

void RosterSource::closeRoster()
{
    if (m_query)
        m_query->close();
}

bool RosterSource::rosterOpen() const
{
    return m_query && m_query->isOpen();
}

} // namespace snapdesk
