/*
 * Checks that createSqliteDatabase builds a database file from an SQL script and puts it in place
 * only when the whole script succeeds. Each test works in its own temporary folder, opens the
 * result through Connection to list its tables, and looks at the folder for files left behind.
 */
#include "platform/db/SqlScript.h"

#include "TempFolder.h"

#include "platform/db/Connection.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace platform::db;

namespace {

class SqlScriptTest : public dbtest::TempFolder
{
protected:
    // The database's tables, joined by ",".
    static QString tableNames(const QString& file)
    {
        // The file is SQLite although the string names the Jet provider; Connection has to accept
        // such a string for it.
        Connection c;
        if (!c.open(QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=%1").arg(file)))
            return QStringLiteral("<cannot open>");
        const auto names = c.tables();
        // An error text is returned in place of the names, so a failed comparison shows its cause.
        return names ? names->join(u',') : names.error().message;
    }

    // Lists every plain file in the folder, so a temporary file that was not removed makes the
    // comparison fail.
    QStringList leftovers() const { return QDir(m_dir.path()).entryList(QDir::Files | QDir::NoDotAndDotDot); }
};

} // namespace

TEST_F(SqlScriptTest, BuildsTheDatabaseFromEveryStatementOfTheScript)
{
    const QString file = path("records.mdb");
    // The script has a comment between statements and a doubled quote inside a text, neither of
    // which may upset the run.
    ASSERT_TRUE(createSqliteDatabase(file,
                                     "create table a (x text);\n-- a comment\ncreate table b (y text);\n"
                                     "insert into a values ('it''s');"));
    EXPECT_EQ(tableNames(file), u"a,b"_qs);
    EXPECT_EQ(leftovers(), QStringList{u"records.mdb"_qs});
}

TEST_F(SqlScriptTest, ReplacesAnEarlierFileOnlyWhenTheWholeScriptRan)
{
    const QString file = path("records.mdb");
    ASSERT_TRUE(createSqliteDatabase(file, "create table old (x text);"));

    // The first statement succeeds and the second fails, so a half-built database exists at that
    // point. It must not replace the old one.
    const auto failed = createSqliteDatabase(file, "create table fresh (x text);\ninsert into nowhere values (1);");
    ASSERT_FALSE(failed);
    EXPECT_TRUE(failed.error().message.contains(u"nowhere"_qs)) << failed.error().message.toStdString();
    EXPECT_TRUE(failed.error().message.contains(file)) << failed.error().message.toStdString();
    EXPECT_EQ(tableNames(file), u"old"_qs) << "the earlier database stays as it was";
    EXPECT_EQ(leftovers(), QStringList{u"records.mdb"_qs}) << "nothing half-built is left behind";

    ASSERT_TRUE(createSqliteDatabase(file, "create table fresh (x text);"));
    EXPECT_EQ(tableNames(file), u"fresh"_qs);
}

TEST_F(SqlScriptTest, AFolderThatDoesNotExistIsAnError)
{
    const auto failed = createSqliteDatabase(path("missing/records.mdb"), "create table a (x text);");
    ASSERT_FALSE(failed);
    EXPECT_TRUE(failed.error().message.contains(u"records.mdb"_qs));
}

TEST_F(SqlScriptTest, ADatabaseForCredentialsIsForItsOwnerOnly)
{
    const QString file = path("records.mdb");
    ASSERT_TRUE(createSqliteDatabase(file, "create table a (x text);", FileAccess::OwnerOnly));
    // Masks out the owner's bits; anything left would be access for the group or others. Qt
    // reports the current user's rights separately, so the User bits are masked too.
    EXPECT_EQ(QFileInfo(file).permissions() &
                  ~(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser),
              QFile::Permissions());
    EXPECT_EQ(tableNames(file), u"a"_qs);
}
