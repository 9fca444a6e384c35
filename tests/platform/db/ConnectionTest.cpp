/*
 * Runs Connection against real files in a temporary folder. The fixture seeds a one-row SQLite
 * roster under an .mdb name and builds the Jet-style string that opens it; the tests then reach
 * that file through a direct string, a data link file and an ODBC driver string. The refusal test
 * goes through strings and files that must not open, and passwords planted in several of them must
 * not show up in the messages.
 */
#include "platform/db/Connection.h"

#include "TempFolder.h"

#include "platform/db/UdlFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace platform::db;

namespace {

class ConnectionTest : public dbtest::TempFolder
{
protected:
    // Makes a fresh database holding one person and returns its path. The empty file must exist
    // first, because opening a missing one is refused. The seeding connection is local, so callers
    // open their own.
    QString sqliteFile()
    {
        const QString file = path("roster.mdb");
        writeFile(file, QByteArray());
        Connection c;
        EXPECT_TRUE(c.open(jet(file)).ok());
        EXPECT_TRUE(c.execute(QStringLiteral("create table Roster (id integer primary key, xm text)")).ok());
        EXPECT_TRUE(c.execute(QStringLiteral("insert into Roster (xm) values (?)"), {QStringLiteral("张三")}).ok());
        return file;
    }

    static QString jet(const QString& file)
    {
        return QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=%1;Persist Security Info=False").arg(file);
    }
};

} // namespace

TEST_F(ConnectionTest, RefusesWhatItCannotOpenWithAClearMessage)
{
    QByteArray access(64, '\0');
    // Overwrites bytes 4 to 18 with a signature of exactly 15 characters, so the array stays 64
    // bytes long. The connection string has the same form as for a SQLite file, so only this
    // content can lead to the Access message.
    access.replace(4, 15, "Standard Jet DB");
    writeFile(path("real.mdb"), access);
    QByteArray ace(64, '\0');
    ace.replace(4, 15, "Standard ACE DB");
    writeFile(path("real.accdb"), ace);
    writeFile(path("junk.mdb"), QByteArray("this is no database at all, not even close"));

    struct Case
    {
        const char* name;
        QString connectionString;
        const char* expected; // in the message
    };
    const Case cases[] = {
        {"unknown provider", QStringLiteral("Provider=SQLOLEDB.1;Data Source=srv;Password=hush1"), "SQLOLEDB.1"},
        {"no provider", QStringLiteral("Data Source=%1;Password=hush1").arg(path("x.mdb")), "no provider"},
        {"genuine Access", jet(path("real.mdb")), "Microsoft Access"},
        {"genuine ACE",
         QStringLiteral("Provider=Microsoft.ACE.OLEDB.12.0;Data Source=%1").arg(path("real.accdb")),
         "Microsoft Access"},
        {"not a database", jet(path("junk.mdb")), "not a database"},
        {"missing file", jet(path("missing.mdb")), "does not exist"},
        {"no data source", QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0"), "Data Source"},
        {"missing data link", QStringLiteral("FILE NAME=%1").arg(path("none.udl")), "none.udl"},
        {"malformed", QStringLiteral("Provider=\"VFPOLEDB"), "quote"},
        {"unknown DSN", QStringLiteral("Provider=MSDASQL.1;Data Source=no_such_dsn_here;Password=hush1"), "ODBC"},
        {"missing DBF folder", QStringLiteral("Provider=VFPOLEDB;Data Source=%1").arg(path("nofolder")), "FoxPro"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new connection for each case keeps one failure from affecting the next.
        Connection conn;
        const auto r = conn.open(c.connectionString);
        ASSERT_FALSE(r.ok());
        EXPECT_FALSE(conn.isOpen());
        // Each message must name its own cause, so failing for another reason doesn't pass.
        EXPECT_TRUE(r.error().message.contains(QString::fromUtf8(c.expected))) << r.error().message.toStdString();
        EXPECT_FALSE(r.error().message.contains(QStringLiteral("hush1"))) << "a password reached a message";
    }
}

TEST_F(ConnectionTest, OpensThroughADataLinkFile)
{
    const QString file = sqliteFile();
    ASSERT_TRUE(udl::write(path("xwdata.udl"), jet(file)).ok());

    Connection conn;
    const auto r = conn.open(QStringLiteral("FILE NAME=%1").arg(path("xwdata.udl")));
    ASSERT_TRUE(r.ok()) << r.error().message.toStdString();
    EXPECT_EQ(conn.provider(), Provider::Sqlite);
    // The connection reports the string read from the link file, not the FILE NAME text it was
    // opened with.
    EXPECT_TRUE(conn.connectionString().contains(file));
    // valueOr turns a failed listing into an empty list, which then fails the comparison.
    EXPECT_EQ(conn.tables().valueOr({}), QStringList{QStringLiteral("Roster")});

    // Windows paths from settings files use "\".
    Connection odbc;
    ASSERT_TRUE(udl::write(path("odbc.udl"),
                           QStringLiteral(
                               "Provider=MSDASQL.1;Password=pw7;Extended Properties=\"DRIVER={SQLite3};DATABASE=%1\"")
                               .arg(file))
                    .ok());
    const auto o = odbc.open(QStringLiteral("File Name=%1").arg(path("odbc.udl")));
    ASSERT_TRUE(o.ok()) << o.error().message.toStdString();
    EXPECT_EQ(odbc.provider(), Provider::Odbc);
    EXPECT_FALSE(odbc.redactedConnectionString().contains(QStringLiteral("pw7")));
}

TEST_F(ConnectionTest, OpensAnOdbcDriverStringWithoutProvider)
{
    const QString file = sqliteFile();
    Connection conn;
    const auto r = conn.open(QStringLiteral("DRIVER={SQLite3};DATABASE=%1").arg(file));
    ASSERT_TRUE(r.ok()) << r.error().message.toStdString();
    EXPECT_EQ(conn.provider(), Provider::Odbc);
    // The seeded row was the first insert into an integer primary key, so its id is 1 and exactly
    // one row changes.
    const auto n = conn.execute(QStringLiteral("update Roster set xm = ? where id = ?"), {QStringLiteral("李四"), 1});
    ASSERT_TRUE(n.ok()) << n.error().message.toStdString();
    EXPECT_EQ(n.value(), 1);
}

TEST_F(ConnectionTest, ClosingClosesItsQueriesAndReopens)
{
    const QString file = sqliteFile();
    Connection conn;
    ASSERT_TRUE(conn.open(jet(file)).ok());
    EXPECT_FALSE(conn.execute(QStringLiteral("this is not sql")).ok());
    conn.close();
    EXPECT_FALSE(conn.isOpen());
    // After close, calls return an error result instead of using the closed database.
    EXPECT_FALSE(conn.tables().ok());
    EXPECT_FALSE(conn.execute(QStringLiteral("select 1")).ok());
    ASSERT_TRUE(conn.open(jet(file)).ok());
    EXPECT_TRUE(conn.isOpen());
}
