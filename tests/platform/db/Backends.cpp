/*
 * Builds the sources on which the BackendTest fixture runs its tests. Both backends create the
 * same SQLite file with an empty roster table and differ in the connection string they return: one
 * uses the Jet provider name, the other the ODBC driver. Failures in createRoster are recorded
 * with EXPECT, since it returns a value, and SetUp then stops the test through HasFailure.
 */
#include "Backends.h"

#include <QDir>

#include <gtest/gtest.h>

namespace dbtest {

namespace {

const char* const SqliteDdl = "CREATE TABLE roster (id INTEGER PRIMARY KEY AUTOINCREMENT, xm VARCHAR(20), "
                              "sfzh VARCHAR(18), xb VARCHAR(2), lrsj VARCHAR(20), photo BLOB)";

// Jet and ACE sources are SQLite files on this system.
class SqliteBackend : public Backend
{
public:
    const char* name() const override { return "sqlite"; }
    QString createRoster(const QString& folder) override
    {
        const QString file = QDir(folder).filePath(QStringLiteral("roster.mdb"));
        QFile(file).open(QIODevice::WriteOnly); // an empty file is an empty SQLite database
        const QString cs =
            QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=%1;Persist Security Info=False").arg(file);
        platform::db::Connection c;
        EXPECT_TRUE(c.open(cs).ok());
        EXPECT_TRUE(c.execute(QString::fromUtf8(SqliteDdl)).ok());
        return cs;
    }
};

// ODBC through unixODBC with the SQLite 3 driver.
class OdbcBackend : public SqliteBackend
{
public:
    const char* name() const override { return "odbc"; }
    QString createRoster(const QString& folder) override
    {
        // Only the file is wanted here; the returned Jet string is dropped, and the string below
        // must name the same roster.mdb.
        SqliteBackend::createRoster(folder);
        return QStringLiteral("Provider=MSDASQL.1;Persist Security Info=False;Extended Properties=\"DRIVER={SQLite3};"
                              "DATABASE=%1\"")
            .arg(QDir(folder).filePath(QStringLiteral("roster.mdb")));
    }
};

} // namespace

std::unique_ptr<Backend> makeBackend(const QString& name)
{
    if (name == QStringLiteral("sqlite"))
        return std::make_unique<SqliteBackend>();
    if (name == QStringLiteral("odbc"))
        return std::make_unique<OdbcBackend>();
    // An unknown name gives null, which SetUp asserts against.
    return nullptr;
}

} // namespace dbtest
