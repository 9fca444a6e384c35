#include "RosterDatabase.h"

namespace common::rosterquery {

RosterDatabase::RosterDatabase()
    : m_query(m_connection)
{}

platform::Status RosterDatabase::connect(const QString& connectionString)
{
    m_connection.close();
    m_connectionString = connectionString;
    return m_connection.open(connectionString);
}

platform::Result<bool> RosterDatabase::RunSql(const Statement& statement)
{
    if (statement.sql.isEmpty())
        return false;
    m_query.close();
    if (m_connectionString.isEmpty()) {
        m_connection.close();
        return platform::makeError(QStringLiteral("no roster database is connected"));
    }
    if (const auto opened = m_connection.open(m_connectionString); !opened)
        return opened.error();
    m_query.setSql(statement.sql);
    m_query.setParams(statement.values);
    if (const auto ran = m_query.open(); !ran)
        return ran.error();
    return true;
}

} // namespace common::rosterquery
