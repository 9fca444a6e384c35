/*
 * Reads and updates the operators' table and appends to the take log through a connection and a
 * query borrowed from the caller. Each statement opens the connection on demand, closes whatever
 * the shared query still holds, then sets its SQL and bound values and runs. Failures come back as
 * error results, so a false login check means a wrong name or password, not a database failure.
 */
#include "PhotoRecords.h"

#include "PasswordHash.h"

#include "platform/db/Connection.h"
#include "platform/db/ConnectionString.h"
#include "platform/db/Query.h"

namespace snapdesk {

QString PhotoRecords::connectionString(const QString& databasePath)
{
    // Built pair by pair, so that quotes or ";" in the path or password stay
    // inside their values.
    platform::db::ConnectionString cs;
    cs.set(QStringLiteral("Provider"), QStringLiteral("Microsoft.Jet.OLEDB.4.0"));
    cs.set(QStringLiteral("Data Source"), databasePath);
    cs.set(QStringLiteral("Persist Security Info"), QStringLiteral("False"));
    cs.set(QStringLiteral("Jet OLEDB:Database Password"), qEnvironmentVariable(PasswordVariable));
    return cs.toString();
}

// Keeps references, so both objects must outlive this one. Nothing is opened until a method needs
// it.
PhotoRecords::PhotoRecords(platform::db::Connection& connection, platform::db::Query& query, QString connectionString)
    : m_connection(connection)
    , m_query(query)
    , m_connectionString(std::move(connectionString))
{}

platform::Status PhotoRecords::open()
{
    if (m_connection.isOpen())
        return platform::success();
    return m_connection.open(m_connectionString);
}

platform::Result<QStringList> PhotoRecords::loginNames()
{
    if (const auto opened = open(); !opened)
        return opened.error();
    m_query.close();
    m_query.setSql(QStringLiteral("SELECT loginname FROM tb_user"));
    // The query is shared: without this, the name bound by an earlier checkLogin could stay
    // attached to a statement that has no placeholder.
    m_query.clearParams();
    if (const auto selected = m_query.open(); !selected)
        return selected.error();
    QStringList names;
    for (; !m_query.eof(); m_query.next())
        names.append(m_query.value(0).toString());
    m_query.close();
    return names;
}

platform::Result<bool> PhotoRecords::checkLogin(const QString& name, const QString& password)
{
    if (const auto opened = open(); !opened)
        return opened.error();
    m_query.close();
    m_query.setSql(QStringLiteral("SELECT paw FROM tb_user WHERE loginname = ?"));
    m_query.setParams({name});
    if (const auto selected = m_query.open(); !selected)
        return selected.error();
    if (m_query.eof()) {
        m_query.close();
        return false;
    }
    // An empty password is stored as an empty text or as nothing at all.
    const QString stored = m_query.value(0).toString();
    // The stored text is already copied out. The query must be free here because setPassword below
    // runs its UPDATE through the same one.
    m_query.close();

    const PasswordHash::Verdict verdict = PasswordHash::verify(password, stored);
    if (verdict == PasswordHash::Verdict::MatchInClear) {
        if (const auto upgraded = setPassword(name, password); !upgraded)
            qWarning("snapdesk: the password of the user \"%s\" stays in clear: %s",
                     qUtf8Printable(name),
                     qUtf8Printable(upgraded.error().message));
    }
    // MatchInClear counts as a match too, whatever became of the upgrade.
    return verdict != PasswordHash::Verdict::NoMatch;
}

platform::Status PhotoRecords::setPassword(const QString& name, const QString& password)
{
    if (const auto opened = open(); !opened)
        return opened.error();
    m_query.close();
    m_query.setSql(QStringLiteral("UPDATE tb_user SET paw = ? WHERE loginname = ?"));
    m_query.setParams({PasswordHash::make(password), name});
    const auto updated = m_query.exec();
    // Taken before close(), while the query still belongs to the UPDATE. A name on two rows gives
    // 2 and succeeds; an unknown name gives 0, which SQL does not treat as an error, hence the
    // check below.
    const int rows = m_query.rowsAffected();
    m_query.close();
    if (!updated)
        return updated.error();
    if (rows < 1)
        return platform::makeError(QStringLiteral("the user \"%1\" is not in the user table").arg(name));
    return platform::success();
}

platform::Status PhotoRecords::writeTakeLog(const QDateTime& time, const QString& photoName, const QString& loginName)
{
    if (const auto opened = open(); !opened)
        return opened.error();
    m_query.close();
    m_query.setSql(QStringLiteral("INSERT INTO tb_takelog (takephotodate, photoname, loginname) VALUES (?, ?, ?)"));
    // The values follow the order of the column list. Year-first, zero-padded text also sorts in
    // time order.
    m_query.setParams({time.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")), photoName, loginName});
    const auto inserted = m_query.exec();
    m_query.close();
    return inserted;
}

} // namespace snapdesk
