/*
 * Supplies the databases the listener tests run against, one kept in an SQLite file and one on a
 * local PostgreSQL server, both reached through ODBC. The base class creates and fills the tables
 * and reads them back over an admin connection of its own, separate from the listener's. The two
 * derived classes differ only in their connection strings, their blob type and what they must set
 * up first. Errors are recorded as non-fatal test failures, so callers have to check for them
 * before going on.
 */
#include "RelayDatabase.h"

#include "platform/db/ConnectionString.h"
#include "platform/db/UdlFile.h"

#include <QCoreApplication>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <gtest/gtest.h>

#include <atomic>
#include <initializer_list>

namespace relaytest {

namespace {

// Builds names such as admin_4321_2. The process id separates test programs running at the same
// time, and the counter separates names within one.
QString nextName(const char* prefix)
{
    static std::atomic<int> counter = 0;
    return QStringLiteral("%1_%2_%3").arg(QLatin1String(prefix)).arg(QCoreApplication::applicationPid()).arg(++counter);
}

// Values are bound in the order of the question marks. A failed statement is recorded and its
// query still returned; next() on it then gives false, so the readers below fall back to their
// "nothing found" results.
QSqlQuery run(QSqlDatabase db, const QString& sql, std::initializer_list<QVariant> values = {})
{
    QSqlQuery query(db);
    query.prepare(sql);
    for (const QVariant& value : values)
        query.addBindValue(value);
    if (!query.exec())
        ADD_FAILURE() << sql.toStdString() << ": " << query.lastError().text().toStdString();
    return query;
}

QSqlDatabase openOdbc(const QString& name, const QString& connectionString)
{
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QODBC"), name);
    db.setDatabaseName(connectionString);
    if (!db.open())
        ADD_FAILURE() << "cannot open " << connectionString.toStdString() << ": "
                      << db.lastError().text().toStdString();
    return db;
}

class SqliteDatabase : public RelayDatabase
{
public:
    explicit SqliteDatabase(const QString& folder)
        : m_file(folder + QStringLiteral("/social.db"))
    {}

    QString odbcConnectionString() const override { return QStringLiteral("DRIVER={SQLite3};DATABASE=") + m_file; }
    QString unreachableConnectionString() const override
    {
        // The folder in this path does not exist, so the file can be neither opened nor created.
        return QStringLiteral("DRIVER={SQLite3};DATABASE=/nonexistent/folder/social.db;NoCreat=1");
    }

protected:
    QString blobType() const override { return QStringLiteral("BLOB"); }

private:
    QString m_file;
};

class PostgresDatabase : public RelayDatabase
{
public:
    // Creates a new database on the server whose port the file beside the test program names.
    // Without that file it records a failure and leaves the port and name empty, so the object
    // must not be used.
    PostgresDatabase()
    {
        const QString portFile = QCoreApplication::applicationDirPath() + QStringLiteral("/postgres/port");
        QFile file(portFile);
        if (!file.open(QIODevice::ReadOnly)) {
            ADD_FAILURE() << "no test PostgreSQL server: " << portFile.toStdString()
                          << " is missing (the fixture postgres did not start it)";
            return;
        }
        m_port = QString::fromLatin1(file.readAll()).trimmed();
        // PostgreSQL folds unquoted names to lower case in CREATE DATABASE, but a connection must
        // give the exact name, so it is lower case from the start.
        m_name = nextName("relay").toLower();
        const QString serverName = nextName("server");
        {
            // A database cannot be created from within itself, so this connects to "postgres"
            // first. The inner block ends the handle's life before removeDatabase(), which
            // requires that the connection is no longer in use.
            QSqlDatabase server = openOdbc(serverName, connectionString(QStringLiteral("postgres")));
            run(server, QStringLiteral("CREATE DATABASE ") + m_name);
        }
        QSqlDatabase::removeDatabase(serverName);
    }

    QString odbcConnectionString() const override { return connectionString(m_name); }
    QString unreachableConnectionString() const override
    {
        // Port 1 on the loopback address refuses at once.
        return QStringLiteral("DRIVER={PostgreSQL Unicode};SERVER=127.0.0.1;PORT=1;DATABASE=%1;UID=postgres")
            .arg(m_name);
    }

protected:
    QString blobType() const override { return QStringLiteral("BYTEA"); }

private:
    QString connectionString(const QString& database) const
    {
        return QStringLiteral("DRIVER={PostgreSQL Unicode};SERVER=127.0.0.1;PORT=%1;DATABASE=%2;UID=postgres")
            .arg(m_port, database);
    }

    QString m_port;
    QString m_name;
};

} // namespace

// An empty name means that admin() was never called and there is nothing to close. Passing false
// keeps database() from reopening a closed connection just to close it.
RelayDatabase::~RelayDatabase()
{
    if (m_adminName.isEmpty())
        return;
    QSqlDatabase::database(m_adminName, false).close();
    QSqlDatabase::removeDatabase(m_adminName);
}

// Opens the connection on first use, not in the constructor, where a virtual call to
// odbcConnectionString() would not reach the derived class. Qt ties a connection to the thread
// that made it, so all calls must come from the same one.
QSqlDatabase RelayDatabase::admin()
{
    if (m_adminName.isEmpty()) {
        m_adminName = nextName("admin");
        return openOdbc(m_adminName, odbcConnectionString());
    }
    return QSqlDatabase::database(m_adminName);
}

// No table has a unique key, so a second photo row for one person would be accepted and show up in
// photoRows().
void RelayDatabase::createTables()
{
    QSqlDatabase db = admin();
    run(db, QStringLiteral("CREATE TABLE CC_AC01 (AAE135 VARCHAR(18), CC_AAC001 VARCHAR(20), AAC003 VARCHAR(50))"));
    run(db,
        QStringLiteral("CREATE TABLE AC30 (AAC001 VARCHAR(20), BAZ001 VARCHAR(20), BAZ002 VARCHAR(20), "
                       "BAZ003 VARCHAR(20), BAZ004 VARCHAR(20), BAC200 %1, BAC201 VARCHAR(20), BAC202 VARCHAR(20))")
            .arg(blobType()));
    run(db, QStringLiteral("CREATE TABLE AZ20 (AAC001 VARCHAR(20), BAZ810 VARCHAR(1))"));
    for (const Person& p : {PersonWithPhoto, PersonWithoutPhoto, PersonOtherState}) {
        const QString number = QString::fromUtf8(p.number);
        run(db,
            QStringLiteral("INSERT INTO CC_AC01 (AAE135, CC_AAC001, AAC003) VALUES (?, ?, ?)"),
            {QString::fromUtf8(p.identityNumber), number, QString::fromUtf8(p.name)});
        run(db,
            QStringLiteral("INSERT INTO AZ20 (AAC001, BAZ810) VALUES (?, ?)"),
            {number, QString::fromUtf8(p.state)});
        // A person without a photo gets no AC30 row at all, not a row with NULL.
        if (p.photo)
            run(db,
                QStringLiteral("INSERT INTO AC30 (AAC001, BAZ001, BAC200) VALUES (?, ?, ?)"),
                {number, QStringLiteral("kept"), QByteArray(p.photo)});
    }
}

// Adds a person in state "0" without a photo row.
void RelayDatabase::addPerson(const QString& identityNumber, const QString& number, const QString& name)
{
    run(admin(),
        QStringLiteral("INSERT INTO CC_AC01 (AAE135, CC_AAC001, AAC003) VALUES (?, ?, ?)"),
        {identityNumber, number, name});
    run(admin(), QStringLiteral("INSERT INTO AZ20 (AAC001, BAZ810) VALUES (?, ?)"), {number, QStringLiteral("0")});
}

void RelayDatabase::dropTable(const QString& table)
{
    // A table name cannot be bound as a value, so it is joined into the statement.
    run(admin(), QStringLiteral("DROP TABLE ") + table);
}

// Gives empty bytes when there is no row, nullopt when the row holds NULL, and the photo
// otherwise. Pass hasRow to tell a missing row from an empty photo.
std::optional<QByteArray> RelayDatabase::storedPhoto(const QString& number, bool* hasRow)
{
    QSqlQuery query = run(admin(), QStringLiteral("SELECT BAC200 FROM AC30 WHERE AAC001 = ?"), {number});
    const bool found = query.next();
    if (hasRow)
        *hasRow = found;
    if (!found)
        return QByteArray();
    if (query.value(0).isNull())
        return std::nullopt;
    return query.value(0).toByteArray();
}

// Returns -1 when the query itself failed, which no real count can equal.
int RelayDatabase::photoRows(const QString& number)
{
    QSqlQuery query = run(admin(), QStringLiteral("SELECT COUNT(*) FROM AC30 WHERE AAC001 = ?"), {number});
    return query.next() ? query.value(0).toInt() : -1;
}

QString RelayDatabase::photoState(const QString& number)
{
    QSqlQuery query = run(admin(), QStringLiteral("SELECT BAZ810 FROM AZ20 WHERE AAC001 = ?"), {number});
    return query.next() ? query.value(0).toString() : QString();
}

// The data-link file as the Windows data-link tools write it for an ODBC source.
void writeDataLink(const QString& path, const QString& odbcConnectionString)
{
    // The ODBC string has semicolons of its own, so it is set as one value instead of being joined
    // on as further properties.
    platform::db::ConnectionString init;
    init.set(QStringLiteral("Provider"), QStringLiteral("MSDASQL.1"));
    init.set(QStringLiteral("Persist Security Info"), QStringLiteral("False"));
    init.set(QStringLiteral("Extended Properties"), odbcConnectionString);
    const auto written = platform::db::udl::write(path, init.toString());
    ASSERT_TRUE(written.ok()) << written.error().message.toStdString();
}

// The database file lies in the given folder, which must therefore outlive the returned object.
std::unique_ptr<RelayDatabase> makeSqliteDatabase(const QString& folder)
{
    return std::make_unique<SqliteDatabase>(folder);
}

// Ignores the folder, since the data lives on the server.
std::unique_ptr<RelayDatabase> makePostgresDatabase(const QString&)
{
    return std::make_unique<PostgresDatabase>();
}

} // namespace relaytest
