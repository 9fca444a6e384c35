#pragma once

#include "Connection.h"
#include "DbfModule.h"

#include <QHash>
#include <QSqlDatabase>
#include <QString>

#include <memory>
#include <vector>

namespace platform::db {

class Query;

// What a Connection shares with its queries: the Qt connection name, the
// provider, and the queries that still hold a cursor on it. Internal to the
// db layer; used by the connection's thread only.
class ConnectionState
{
public:
    ConnectionState() = default;
    ConnectionState(const ConnectionState&) = delete;
    ConnectionState& operator=(const ConnectionState&) = delete;

    bool isOpen() const { return !qtName.isEmpty(); }
    QSqlDatabase database() const;

    // A query with an unfinished cursor registers itself; before any write
    // on the connection every such cursor is read to its end, so no driver
    // ever sees a write while one of its result sets is half read.
    void addCursor(Query* query);
    void removeCursor(Query* query);
    void finishCursors();
    // Called when the connection closes: every query on it closes.
    void addQuery(Query* query);
    void removeQuery(Query* query);
    void closeQueries();

    Connection* owner = nullptr; // cleared when the Connection object goes away
    QString qtName;
    Provider provider = Provider::Sqlite;
    QString connectionString;
    QString redacted;
    QString source;                       // the file, folder or data source name, for messages
    QHash<QString, QString> brokenTables; // DBF files that would not open, by lower-case name
    std::shared_ptr<DbfTables> dbfTables = std::make_shared<DbfTables>();

    // A query's open or requery starts: DBF tables follow files other
    // programs put in their place.
    void beginFreshRead();

    // DBF folders: attaches tables written into the folder since it was
    // opened; true when there are new ones.
    bool attachNewTables();
    // DBF folders: runs FoxPro's CREATE TABLE itself; false for other statements.
    Result<bool> runDefinition(const QString& sql);

private:
    std::vector<Query*> m_cursors;
    std::vector<Query*> m_queries;
};

} // namespace platform::db
