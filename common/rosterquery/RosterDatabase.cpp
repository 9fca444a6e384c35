/*
 * Runs the roster's statements through one connection and one query object. connect stores the
 * connection string; RunSql, ExecSql and insertRecord then close the query's previous result and
 * open the connection from that string before they run. Rows selected by RunSql stay in the shared
 * query, so the next statement discards them. The name and column lookups do not reopen anything
 * and need a connection that is already open.
 */
#include "RosterDatabase.h"

#include "common/roster/DataSourceFile.h"
#include "platform/textfile/TextFile.h"

namespace common::rosterquery {

RosterDatabase::RosterDatabase(RowReading reading)
    : m_reading(reading)
    , m_query(m_connection)
{}

platform::Status RosterDatabase::connect(const QString& connectionString)
{
    m_connection.close();
    // Stored before opening, so after a failed attempt the next statement tries the same string
    // again and returns the error itself.
    m_connectionString = connectionString;
    return m_connection.open(connectionString);
}

RosterDatabase::Start RosterDatabase::connectFromSettings(const QString& settingsText)
{
    if (settingsText.trimmed().isEmpty())
        return Start::NoSettings;
    const QStringList lines = settingsText.split(QLatin1Char('\n'));
    // Another source kind returns before connect is called, so an existing connection and its
    // stored string stay as they were.
    if (platform::textfile::lineAt(lines, common::roster::LineSourceKind).trimmed() != common::roster::SourceKindFile)
        return Start::NotConnected;
    if (!connect(platform::textfile::lineAt(lines, common::roster::LineConnection)))
        return Start::Failed;
    return Start::Connected;
}

platform::Status RosterDatabase::loadFieldMap(common::roster::FieldMap& fieldMap)
{
    const auto ran = RunSql({common::roster::FieldMapSql});
    if (!ran)
        return ran.error();
    // Reads the rows RunSql left open in m_query, so no other statement may run in between.
    common::roster::fillFieldMap(m_query, fieldMap);
    return platform::success();
}

platform::Status RosterDatabase::reopen()
{
    // The query goes first, since its result belongs to the connection about to be opened again.
    m_query.close();
    if (m_connectionString.isEmpty()) {
        m_connection.close();
        return platform::makeError(QStringLiteral("no roster database is connected"));
    }
    return m_connection.open(m_connectionString);
}

platform::Result<bool> RosterDatabase::RunSql(const Statement& statement)
{
    // An empty statement gives false, not an error, and leaves the current result open.
    if (statement.sql.isEmpty())
        return false;
    if (const auto opened = reopen(); !opened)
        return opened.error();
    m_query.setSql(statement.sql);
    m_query.setParams(statement.values);
    if (const auto ran = m_query.open(); !ran)
        return ran.error();
    // In the other reading mode the rows are left to be fetched while the result is being read.
    if (m_reading == RowReading::AllAtOnce)
        m_query.fetchAll();
    return true;
}

platform::Status RosterDatabase::ExecSql(const Statement& statement)
{
    if (const auto opened = reopen(); !opened)
        return opened;
    m_query.setSql(statement.sql);
    m_query.setParams(statement.values);
    return m_query.exec();
}

platform::Result<int> RosterDatabase::insertRecord(const QString& tableName)
{
    if (const auto opened = reopen(); !opened)
        return opened.error();
    const auto table = m_connection.quotedTable(tableName);
    if (!table)
        return table.error();
    // The condition is never true, so this opens a result with the table's columns but no rows, to
    // which the new record is appended.
    m_query.setSql(QStringLiteral("select * from %1 where 1=0").arg(*table));
    // Values bound for an earlier statement must not remain, as this one has no placeholders.
    m_query.clearParams();
    if (const auto ran = m_query.open(); !ran)
        return ran.error();
    if (const auto appended = m_query.append(); !appended)
        return appended.error();
    if (const auto set = m_query.setFieldValue(QStringLiteral("shi"), QStringLiteral("")); !set)
        return set.error();
    if (const auto posted = m_query.post(); !posted)
        return posted.error();
    bool ok = false;
    const int id = m_query.lastInsertId().toInt(&ok);
    // An id of 0 is refused along with one that is not a number, so callers receive only nonzero
    // ids. The record is already posted at this point, so this error does not mean that nothing
    // was inserted.
    if (!ok || id == 0)
        return platform::makeError(QStringLiteral("the new record's id could not be read back"));
    return id;
}

platform::Result<QString> RosterDatabase::quotedTable(const QString& table) const
{
    if (!m_connection.isOpen())
        return platform::makeError(QStringLiteral("no roster database is connected"));
    return m_connection.quotedTable(table);
}

platform::Result<QString> RosterDatabase::quotedColumn(const QString& table, const QString& column) const
{
    if (!m_connection.isOpen())
        return platform::makeError(QStringLiteral("no roster database is connected"));
    return m_connection.quotedColumn(table, column);
}

platform::Result<QList<platform::db::Column>> RosterDatabase::columns(const QString& table) const
{
    if (!m_connection.isOpen())
        return platform::makeError(QStringLiteral("no roster database is connected"));
    return m_connection.columns(table);
}

} // namespace common::rosterquery
