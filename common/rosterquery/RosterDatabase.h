#pragma once

#include "common/roster/FieldMap.h"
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

// How a select's rows reach the query.
enum class RowReading
{
    AsNeeded, // fetched as the grid asks for them
    // Read at once, as a client-side cursor does, so that no open cursor
    // holds a lock on the roster that other programs wait for while the
    // form edits a record.
    AllAtOnce
};

// A program's one roster connection and one query. Every statement first
// closes and reopens the connection, so it sees what other programs wrote to
// the roster since. Owned by the main window; user-interface thread only.
class RosterDatabase
{
public:
    explicit RosterDatabase(RowReading reading = RowReading::AsNeeded);

    // Opens the roster given by a connection string and keeps the string for
    // the reopening before each statement.
    platform::Status connect(const QString& connectionString);

    // Runs a select and leaves its rows in `query()`, standing on the first.
    // An empty statement runs nothing and gives false; any failure leaves
    // the query closed.
    platform::Result<bool> RunSql(const Statement& statement);

    // Runs a statement without rows (update, insert, delete).
    platform::Status ExecSql(const Statement& statement);

    // Adds a row to the table whose column `shi` is empty and whose other
    // columns are NULL, and gives the id the database numbered it with, as
    // the insert itself reports it (not the highest id, which another
    // program's new row could be).
    platform::Result<int> insertRecord(const QString& tableName);

    // The table and a column of it, checked against the roster's catalog and
    // quoted in the manner of its provider: names from settings files never
    // reach the SQL text unchecked. The connection must be open.
    platform::Result<QString> quotedTable(const QString& table) const;
    platform::Result<QString> quotedColumn(const QString& table, const QString& column) const;
    platform::Result<QList<platform::db::Column>> columns(const QString& table) const;
    QString quote(const QString& catalogName) const { return m_connection.quote(catalogName); }

    // Connects as the data-source settings text (its lines as read) says:
    // a roster file by its connection string; a data-link source is not
    // reached from here and leaves the connection unset.
    enum class Start
    {
        NoSettings, // the text is blank
        NotConnected,
        Connected,
        Failed // the connection string did not open
    };
    Start connectFromSettings(const QString& settingsText);

    // Reads the field map table into the map.
    platform::Status loadFieldMap(common::roster::FieldMap& fieldMap);

    platform::db::Connection& connection() { return m_connection; }
    platform::db::Query& query() { return m_query; }
    const platform::db::Query& query() const { return m_query; }

private:
    platform::Status reopen();

    RowReading m_reading;
    QString m_connectionString;
    platform::db::Connection m_connection;
    platform::db::Query m_query;
};

} // namespace common::rosterquery
