/*
 * Tracks the queries and unfinished cursors of one connection as plain pointers it does not own.
 * Reading cursors to their end and closing queries walk these lists, so a query has to leave them
 * before it is destroyed. The table-file functions act only on an open DBF source and do nothing
 * for other providers.
 */
#include "ConnectionState.h"

#include "DbfModule.h"
#include "Query.h"

#include <algorithm>

namespace platform::db {

QSqlDatabase ConnectionState::database() const
{
    // The false keeps the lookup from opening the connection as a side effect.
    return isOpen() ? QSqlDatabase::database(qtName, false) : QSqlDatabase();
}

void ConnectionState::addCursor(Query* query)
{
    if (std::find(m_cursors.begin(), m_cursors.end(), query) == m_cursors.end())
        m_cursors.push_back(query);
}

void ConnectionState::removeCursor(Query* query)
{
    std::erase(m_cursors, query);
}

void ConnectionState::finishCursors()
{
    // Finishing a cursor removes it from the list.
    while (!m_cursors.empty())
        m_cursors.back()->fetchAll();
}

void ConnectionState::addQuery(Query* query)
{
    if (std::find(m_queries.begin(), m_queries.end(), query) == m_queries.end())
        m_queries.push_back(query);
}

void ConnectionState::removeQuery(Query* query)
{
    std::erase(m_queries, query);
    // A cursor left behind would make finishCursors call a query that is gone.
    removeCursor(query);
}

void ConnectionState::closeQueries()
{
    // Walks a copy, so a query that unregisters itself while closing cannot upset the loop.
    const auto queries = m_queries;
    for (Query* q : queries)
        q->close();
    m_cursors.clear();
}

bool ConnectionState::attachNewTables()
{
    if (provider != Provider::Dbf || !isOpen())
        return false;
    QSqlDatabase db = database();
    const qsizetype before = db.tables().size();
    const auto broken = attachNewDbfTables(db, source);
    // A table that fails again replaces its earlier reason.
    for (auto it = broken.begin(); it != broken.end(); ++it)
        brokenTables.insert(it.key(), it.value());
    return db.tables().size() != before;
}

void ConnectionState::beginFreshRead()
{
    if (provider != Provider::Dbf || !isOpen())
        return;
    QSqlDatabase db = database();
    followReplacedDbfTables(db, *dbfTables);
}

Result<bool> ConnectionState::runDefinition(const QString& sql)
{
    if (provider != Provider::Dbf || !isOpen())
        return false;
    QSqlDatabase db = database();
    return runDbfDefinition(db, source, sql);
}

} // namespace platform::db
