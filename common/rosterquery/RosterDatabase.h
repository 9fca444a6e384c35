#pragma once

#include "platform/base/Result.h"
#include "platform/db/Connection.h"
#include "platform/db/Query.h"

#include <QString>
#include <QVariantList>

namespace common::rosterquery {

// SQL text with the values bound to its placeholders.
struct Statement
{
    QString sql;
    QVariantList values = {};
};

// A program's one roster connection and one query. Every statement first
// closes and reopens the connection, so it sees what other programs wrote to
// the roster since. Owned by the main window; user-interface thread only.
class RosterDatabase
{
public:
    RosterDatabase();

    // Opens the roster given by a connection string and keeps the string for
    // the reopening before each statement.
    platform::Status connect(const QString& connectionString);

    // Runs a select and leaves its rows in `query()`, standing on the first.
    // An empty statement runs nothing and gives false; any failure leaves
    // the query closed.
    platform::Result<bool> RunSql(const Statement& statement);

    platform::db::Connection& connection() { return m_connection; }
    platform::db::Query& query() { return m_query; }
    const platform::db::Query& query() const { return m_query; }

private:
    QString m_connectionString;
    platform::db::Connection m_connection;
    platform::db::Query m_query;
};

} // namespace common::rosterquery
