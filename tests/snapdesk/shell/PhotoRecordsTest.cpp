/*
 * Runs the login records against small SQLite files in a temporary folder, and at the end against
 * the database in the program's template folder. A test fills the file through one helper, calls
 * the records on a separate connection, then reads the rows back through the helper to see what
 * the call really left behind. Clear-text passwords are accepted, and a successful login replaces
 * them with a hash, so the order of calls within a test matters. Failures to read or write are
 * expected as errors, kept apart from a login that is merely refused.
 */
#include "snapdesk/shell/PhotoRecords.h"

#include "RecordsDatabase.h"
#include "snapdesk/shell/PasswordHash.h"
#include "tests/support/TestData.h"

#include "platform/db/Connection.h"
#include "platform/db/ConnectionString.h"
#include "platform/db/Query.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using snapdesk::PasswordHash;
using snapdesk::PhotoRecords;
using snapdesktest::RecordsDatabase;

namespace {

// Keeps the hashing of prepared rows cheap. PasswordHash::verify takes no count, so a row made
// with this one is checked like any other.
constexpr int FewIterations = 1000;

// A photo records database in a temporary folder and the records over it, on
// a connection of their own, as the login dialog holds them.
class PhotoRecordsTest : public ::testing::Test
{
protected:
    QString file() const { return m_dir.filePath(u"picrecord.mdb"_qs); }

    // Built on the first call and then kept, so later calls in a test meet the connection as the
    // earlier ones left it. The connection string is made at that moment too: an environment
    // variable it depends on must be set before.
    PhotoRecords& records()
    {
        if (!m_records)
            m_records = std::make_unique<PhotoRecords>(m_connection, m_query, PhotoRecords::connectionString(file()));
        return *m_records;
    }

    // The order of these members matters. m_db's initializer calls file(), which needs m_dir, and
    // m_query needs m_connection. Destruction runs backwards, so the records and the connection
    // are gone before the folder is removed.
    QTemporaryDir m_dir;
    RecordsDatabase m_db{file()};
    platform::db::Connection m_connection;
    platform::db::Query m_query{m_connection};
    std::unique_ptr<PhotoRecords> m_records;
};

// Restores an environment variable when the test ends.
class ScopedVariable
{
public:
    // qgetenv gives an empty array both for an unset variable and for an empty one, so m_wasSet is
    // kept separately to tell them apart. Both are read before the new value is put in place.
    ScopedVariable(const char* name, const QByteArray& value)
        : m_name(name)
        , m_previous(qgetenv(name))
        , m_wasSet(qEnvironmentVariableIsSet(name))
    {
        qputenv(name, value);
    }
    ~ScopedVariable()
    {
        if (m_wasSet)
            qputenv(m_name, m_previous);
        else
            qunsetenv(m_name);
    }

private:
    // Not copied: the text must outlive this object, since the destructor uses it again.
    const char* m_name;
    QByteArray m_previous;
    bool m_wasSet;
};

} // namespace

TEST_F(PhotoRecordsTest, TheConnectionStringCarriesThePasswordSettingInsideItsValue)
{
    // Written without quoting, this value would end at "ab", and "Provider=x" would be read as
    // another key. It holds both kinds of quote, so simply wrapping it in either would not do.
    ScopedVariable password(PhotoRecords::PasswordVariable, "ab;Provider=x\"'c");
    const QString path = m_dir.filePath(u"a;b=c/picrecord.mdb"_qs);
    const auto cs = platform::db::ConnectionString::parse(PhotoRecords::connectionString(path));
    ASSERT_TRUE(cs) << cs.error().message.toStdString();
    EXPECT_EQ(cs->value(u"Provider"), u"Microsoft.Jet.OLEDB.4.0"_qs);
    EXPECT_EQ(cs->value(u"Data Source"), path);
    EXPECT_EQ(cs->value(u"Persist Security Info"), u"False"_qs);
    EXPECT_EQ(cs->value(u"Jet OLEDB:Database Password"), u"ab;Provider=x\"'c"_qs);
    EXPECT_FALSE(cs->redacted().contains(u"ab;"_qs)) << "the password never reaches a log";

    // SQLite files have none: the database opens whatever the setting says.
    ASSERT_TRUE(m_db.createAsInstalled());
    EXPECT_TRUE(records().open()) << "with a password set";
}

TEST_F(PhotoRecordsTest, ListsEveryLoginNameInTableOrder)
{
    // Sorting by name would put "admin" first, so a sorted list would fail here. The last row has
    // a null password and must still be listed.
    ASSERT_TRUE(m_db.create({{u"王五"_qs, u"1"_qs}, {u"admin"_qs, u"2"_qs}, {u"o'brien"_qs, QVariant()}}));
    const auto names = records().loginNames();
    ASSERT_TRUE(names) << names.error().message.toStdString();
    EXPECT_EQ(*names, (QStringList{u"王五"_qs, u"admin"_qs, u"o'brien"_qs}));
}

TEST_F(PhotoRecordsTest, TheInstalledDemoUserLogsInAndItsPasswordIsHashedOnTheWay)
{
    ASSERT_TRUE(m_db.createAsInstalled());
    EXPECT_EQ(m_db.dump(), QStringList{u"admin=123456"_qs}) << "shipped in clear, as installed databases are";

    // In these checks valueOr gets the opposite of the expected answer, so an error fails the test
    // instead of passing as the right result.
    EXPECT_EQ(records().checkLogin(u"admin"_qs, u"12345"_qs).valueOr(true), false);
    EXPECT_EQ(m_db.dump(), QStringList{u"admin=123456"_qs}) << "a failed login changes nothing";

    EXPECT_EQ(records().checkLogin(u"admin"_qs, u"123456"_qs).valueOr(false), true);
    const auto stored = m_db.passwords(u"admin"_qs);
    ASSERT_TRUE(stored && stored->size() == 1);
    EXPECT_TRUE(PasswordHash::isHashed(stored->front().toString())) << stored->front().toString().toStdString();
    EXPECT_EQ(PasswordHash::verify(u"123456"_qs, stored->front().toString()), PasswordHash::Verdict::Match);

    EXPECT_EQ(records().checkLogin(u"admin"_qs, u"123456"_qs).valueOr(false), true) << "again, against the hash";
    EXPECT_EQ(records().checkLogin(u"admin"_qs, stored->front().toString()).valueOr(true), false)
        << "the stored text is no password";
}

TEST_F(PhotoRecordsTest, NamesAreLookedUpAsPlainText)
{
    // All rows share one hash and every case uses its password, so the outcome depends on the name
    // alone.
    const QString hashed = PasswordHash::make(u"pw"_qs, FewIterations);
    ASSERT_TRUE(m_db.create({{u"admin"_qs, hashed}, {u"o'brien"_qs, hashed}, {u"a%"_qs, hashed}}));
    struct Case
    {
        QString name;
        bool expected;
    };
    // As a LIKE pattern, "a_" would match the stored "a%"; "Admin" and "admin " would match if
    // case or trailing spaces were ignored.
    const Case cases[] = {
        {u"admin"_qs, true},
        {u"o'brien"_qs, true},
        {u"a%"_qs, true},
        {u"nobody"_qs, false},
        {QString(), false},
        {u"Admin"_qs, false},
        {u"admin "_qs, false},
        {u"a_"_qs, false},
        {u"' OR '1'='1"_qs, false},
        {u"admin' --"_qs, false},
        {u"x'; DELETE FROM tb_user; --"_qs, false},
        {u"\" OR 1=1 --"_qs, false},
    };
    for (const Case& c : cases) {
        const auto matched = records().checkLogin(c.name, u"pw"_qs);
        ASSERT_TRUE(matched) << c.name.toStdString() << ": " << matched.error().message.toStdString();
        EXPECT_EQ(*matched, c.expected) << c.name.toStdString();
    }
    EXPECT_EQ(m_db.dump().size(), 3) << "no statement of a name ran";
}

TEST_F(PhotoRecordsTest, AnEmptyPasswordLogsInOnlyAUserWhoseStoredPasswordIsEmpty)
{
    ASSERT_TRUE(m_db.create(
        {{u"blank"_qs, u""_qs}, {u"null"_qs, QVariant()}, {u"set"_qs, PasswordHash::make(u"pw"_qs, FewIterations)}}));
    EXPECT_EQ(records().checkLogin(u"blank"_qs, QString()).valueOr(false), true);
    EXPECT_EQ(records().checkLogin(u"null"_qs, QString()).valueOr(false), true);
    EXPECT_EQ(records().checkLogin(u"set"_qs, QString()).valueOr(true), false);
    // The first login has already replaced this user's empty password with a hash, so the wrong
    // password is tested against that.
    EXPECT_EQ(records().checkLogin(u"blank"_qs, u"x"_qs).valueOr(true), false);
    // Both empty passwords are hashed now and still let their users in.
    for (const QString& name : {u"blank"_qs, u"null"_qs}) {
        const auto stored = m_db.passwords(name);
        ASSERT_TRUE(stored && stored->size() == 1);
        EXPECT_TRUE(PasswordHash::isHashed(stored->front().toString())) << name.toStdString();
        EXPECT_EQ(records().checkLogin(name, QString()).valueOr(false), true) << name.toStdString();
    }
}

TEST_F(PhotoRecordsTest, ANewPasswordReplacesTheOldOneOfThatUserOnly)
{
    ASSERT_TRUE(m_db.create({{u"admin"_qs, u"old"_qs}, {u"clerk"_qs, u"clerk1"_qs}}));
    ASSERT_TRUE(records().setPassword(u"admin"_qs, u"n3w"_qs));
    EXPECT_EQ(records().checkLogin(u"admin"_qs, u"old"_qs).valueOr(true), false);
    EXPECT_EQ(records().checkLogin(u"admin"_qs, u"n3w"_qs).valueOr(false), true);
    EXPECT_TRUE(PasswordHash::isHashed(m_db.passwords(u"admin"_qs).value().front().toString()));
    // Still clear text, because this user has neither logged in nor been given a new password.
    EXPECT_EQ(m_db.passwords(u"clerk"_qs).value(), QList<QVariant>{u"clerk1"_qs});

    const auto unknown = records().setPassword(u"nobody"_qs, u"x"_qs);
    ASSERT_FALSE(unknown);
    EXPECT_TRUE(unknown.error().message.contains(u"nobody"_qs));
}

// SANITIZE: database files that are missing, cut short, not SQLite at all, or
// without the user table fail as errors, never as a login.
TEST_F(PhotoRecordsTest, ADatabaseThatCannotBeReadIsAnError)
{
    ASSERT_TRUE(m_db.createAsInstalled());
    QFile good(file());
    ASSERT_TRUE(good.open(QIODevice::ReadOnly));
    const QByteArray bytes = good.readAll();
    good.close();
    // The replaced range is as long as the signature, 15 bytes, so the array stays at 2048.
    QByteArray access(2048, '\0');
    access.replace(4, 15, "Standard Jet DB");
    QByteArray scrambled = bytes;
    // Starts after SQLite's 100-byte file header, so the file still looks like a database until
    // its pages are read.
    for (qsizetype i = 100; i < scrambled.size(); ++i)
        scrambled[i] = static_cast<char>(scrambled[i] ^ 0x5A);

    struct Case
    {
        const char* name;
        std::optional<QByteArray> contents; // nothing: no file
    };
    // SQLite accepts a file of zero bytes as an empty database, so "empty" fails for want of the
    // table, not for its format.
    const Case cases[] = {
        {"missing", std::nullopt},
        {"empty", QByteArray()},
        {"text", QByteArray("this is no database")},
        {"an Access file", access},
        {"cut after the header", bytes.left(100)},
        {"cut in its first page", bytes.left(1000)},
        {"scrambled pages", scrambled},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Closed first, so that the next call has to open this case's file instead of continuing
        // with the previous one.
        m_connection.close();
        QFile::remove(file());
        if (c.contents) {
            QFile f(file());
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(*c.contents);
        }
        EXPECT_FALSE(records().loginNames());
        // The result converts to true whenever it holds an answer, even a refusal, so this passes
        // only on an error.
        EXPECT_FALSE(records().checkLogin(u"admin"_qs, u"123456"_qs));
        EXPECT_FALSE(records().setPassword(u"admin"_qs, u"x"_qs));
        EXPECT_EQ(QFile::exists(file()), c.contents.has_value()) << "no database is made in its place";
    }
}

TEST_F(PhotoRecordsTest, ADatabaseWithoutTheUserTableIsAnError)
{
    ASSERT_TRUE(m_db.createAsInstalled());
    ASSERT_TRUE(m_db.execute(u"DROP TABLE tb_user"_qs));
    EXPECT_FALSE(records().loginNames());
    EXPECT_FALSE(records().checkLogin(u"admin"_qs, u"123456"_qs));
}

TEST_F(PhotoRecordsTest, ADatabaseThatRefusesWritesKeepsTheLoginButNotTheChange)
{
    // The password is stored in clear so that the login tries to hash it and runs into the trigger
    // below.
    ASSERT_TRUE(m_db.create({{u"admin"_qs, u"123456"_qs}}));
    ASSERT_TRUE(m_db.execute(u"CREATE TRIGGER keep BEFORE UPDATE ON tb_user BEGIN "
                             "SELECT RAISE(ABORT, 'the user table is read-only'); END"_qs));

    // The password was right: the operator gets in, and it stays in clear.
    EXPECT_EQ(records().checkLogin(u"admin"_qs, u"123456"_qs).valueOr(false), true);
    EXPECT_EQ(m_db.dump(), QStringList{u"admin=123456"_qs});

    const auto changed = records().setPassword(u"admin"_qs, u"n3w"_qs);
    ASSERT_FALSE(changed);
    EXPECT_TRUE(changed.error().message.contains(u"read-only"_qs)) << changed.error().message.toStdString();
    EXPECT_EQ(m_db.dump(), QStringList{u"admin=123456"_qs});
}

TEST_F(PhotoRecordsTest, TheConnectionIsOpenedAgainWhenItWasClosed)
{
    ASSERT_TRUE(m_db.createAsInstalled());
    ASSERT_TRUE(records().loginNames());
    m_connection.close();
    EXPECT_EQ(records().checkLogin(u"admin"_qs, u"123456"_qs).valueOr(false), true);
}

TEST(PhotoRecordsTemplate, TheProgramFolderBringsTheDatabaseWithBothTables)
{
    platform::db::Connection c;
    const QString file = testsupport::appTemplateDir() + u"/dispPic/picrecord.mdb"_qs;
    ASSERT_TRUE(c.open(PhotoRecords::connectionString(file))) << file.toStdString();
    // A table that cannot be read yields an empty list, which fails the comparison. Column order
    // counts as well.
    auto names = [&c](const QString& table) {
        QStringList found;
        for (const auto& column : c.columns(table).valueOr({}))
            found.append(column.name);
        return found;
    };
    EXPECT_EQ(names(u"tb_user"_qs), (QStringList{u"loginname"_qs, u"paw"_qs}));
    EXPECT_EQ(names(u"tb_takelog"_qs), (QStringList{u"takephotodate"_qs, u"photoname"_qs, u"loginname"_qs}));
}
