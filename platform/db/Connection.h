#pragma once

#include "platform/base/Result.h"

#include <QList>
#include <QMetaType>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>

namespace platform::db {

class ConnectionState;

// What serves a connection string's provider.
enum class Provider
{
    Dbf,      // Visual FoxPro or dBase tables of a folder, through SQLite virtual tables
    Sqlite,   // Jet and ACE databases (.mdb, .accdb) are SQLite files on this system
    Firebird, // Interbase and Firebird databases through Qt's Firebird driver
    Odbc      // MSDASQL and DSN or driver strings, through unixODBC
};

// One column of a table as the source's catalog describes it.
struct Column
{
    QString name;         // the catalog's own spelling
    QMetaType::Type type; // the type of the values a query returns for it
    QString declaredType; // the source's own type name, for messages and choices
    int length = -1;      // characters or bytes where the source says, else -1
    bool isBlob = false;  // a binary large object (photos)
};

// An open link to one data source, opened from an OLE DB connection string or
// a data-link file ("FILE NAME=..."). Wraps a QSqlDatabase under a private
// connection name. A connection belongs to the thread that opened it: Qt's
// SQL drivers must be used from that thread only. Closing it (or destroying
// it) closes every Query on it.
class Connection
{
public:
    Connection();
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Opens the source, closing what was open before. Errors name the
    // provider and the source, never a password.
    Status open(const QString& connectionString);
    void close();
    bool isOpen() const;

    Provider provider() const;
    // The connection string that was opened, with a data-link file resolved
    // into its init string (secrets included; log only `redactedConnectionString`).
    QString connectionString() const;
    QString redactedConnectionString() const;

    // The underlying database, for parameterised statements and
    // transactions; invalid while closed.
    QSqlDatabase database() const;

    // Tables and views, without the source's system tables.
    Result<QStringList> tables() const;
    // Columns of a table (found case-insensitively) in their order.
    Result<QList<Column>> columns(const QString& table) const;

    // The catalog's spelling of a table name typed by the operator or read
    // from settings (case-insensitive; one layer of [], "" or `` removed).
    // A name the catalog does not hold is refused.
    Result<QString> tableName(const QString& name) const;
    // True when the source holds a file of that table name that its engine
    // would not open (a damaged DBF table): tableName() then gives the reason.
    bool refusesTable(const QString& name) const;
    // The same, quoted for SQL text.
    Result<QString> quotedTable(const QString& name) const;
    // A column of a table, checked against the catalog and quoted.
    Result<QString> quotedColumn(const QString& table, const QString& column) const;
    // Quotes a name already taken from the catalog.
    QString quote(const QString& catalogName) const;

    // DBF folders refuse transactions: their writes go to the files at once.
    Status beginTransaction();
    Status commit();
    Status rollback();

    // Runs one statement with bound values ("?" placeholders in order, or
    // ":name" placeholders bound in order of appearance); returns the number
    // of rows it changed.
    Result<int> execute(const QString& sql, const QVariantList& values = {});

    // Shared with the queries of this connection.
    const std::shared_ptr<ConnectionState>& state() const { return m_state; }

private:
    Status transactionStep(bool (QSqlDatabase::*step)(), const char* what);

    std::shared_ptr<ConnectionState> m_state;
};

// The pattern of a "contains" search: the text between two "%", with "%",
// "_" and "\" in it escaped by "\", so the operator's text matches only
// itself. Use it as `column LIKE ? ESCAPE '\'` (SQLite, DBF, Firebird, ODBC).
QString likeContains(const QString& text);
// The operator's text with "%", "_" and "\" escaped by "\", for patterns
// built around it (`likeContains`, a "starts with" search).
QString likeEscaped(const QString& text);

// Points the Firebird client at a private root in Classic mode (shared by
// this user's programs, so several of them can open one database file),
// unless the environment already names one in FIREBIRD. Opening a Firebird
// connection calls it; call it before starting Firebird's own tools so they
// share the same lock folder.
void prepareFirebird();

} // namespace platform::db
