#include "tests/platform/dbf/DbfFixtures.h"

#include "platform/db/Connection.h"
#include "platform/db/Query.h"
#include "platform/dbf/DbfTable.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

using namespace platform::db;

namespace {

QString u(const char* text)
{
    return QString::fromUtf8(text);
}

// A FoxPro folder made of the fixture tables (written by python3-dbf).
class DbfSourceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        dbftest::copyFixtures(m_dir.path());
    }

    platform::Status connect()
    {
        return m_conn.open(
            u("Provider=VFPOLEDB;Data Source=%1;Password=\"\";Collating Sequence=\"\"").arg(m_dir.path()));
    }

    QStringList column(const QString& sql, const QVariantList& params = {})
    {
        Query q(m_conn);
        q.setSql(sql);
        q.setParams(params);
        const auto r = q.open();
        EXPECT_TRUE(r.ok()) << r.error().message.toStdString();
        QStringList out;
        for (q.first(); !q.eof(); q.next())
            out << (q.value(0).isNull() ? u("~") : q.value(0).toString());
        return out;
    }

    QTemporaryDir m_dir;
    Connection m_conn;
};

} // namespace

TEST_F(DbfSourceTest, ListsTheFolderAndHidesDeletedRecords)
{
    ASSERT_TRUE(connect().ok());
    const auto tables = m_conn.tables();
    ASSERT_TRUE(tables.ok());
    for (const char* name : {"vfp_roster", "vfp_autoinc", "db3_roster", "fp_roster", "db3_plain", "vfp_indexed"})
        EXPECT_TRUE(tables->contains(u(name))) << name;

    EXPECT_EQ(column(u("select count(*) from vfp_roster")), QStringList{u("3")});
    EXPECT_EQ(column(u("select xm from vfp_roster where lrsj2 is null order by xh")),
              (QStringList{u("李四"), u("王五")}));
    EXPECT_EQ(column(u("select bz from db3_roster where xm = ?"), {u("赵六")}), QStringList{u("长备注").repeated(200)});
    EXPECT_EQ(column(u("select xm as 姓名 from fp_roster where bz is null")), QStringList{u("钱七")});
    EXPECT_EQ(column(u("select csrq from vfp_roster where csrq > ? order by csrq"), {u("1980-01-01")}),
              QStringList{u("1990-03-07")});

    const auto cols = m_conn.columns(u("VFP_ROSTER"));
    ASSERT_TRUE(cols.ok());
    EXPECT_EQ(cols->front().name, u("XM")) << "the file's own spelling";
    QMap<QString, Column> byName;
    for (const Column& c : cols.value())
        byName.insert(c.name, c);
    EXPECT_EQ(byName[u("XM")].type, QMetaType::QString);
    EXPECT_EQ(byName[u("NL")].type, QMetaType::LongLong);
    EXPECT_EQ(byName[u("JE")].type, QMetaType::Double);
    EXPECT_EQ(byName[u("XH")].type, QMetaType::LongLong);
    EXPECT_EQ(byName[u("HY")].type, QMetaType::Bool);
    EXPECT_TRUE(byName[u("ZP")].isBlob);
    EXPECT_FALSE(byName[u("BZ")].isBlob) << "a memo is text";
    EXPECT_FALSE(byName.contains(u("_NullFlags")));
}

TEST_F(DbfSourceTest, WritesThroughToTheFile)
{
    ASSERT_TRUE(connect().ok());
    ASSERT_TRUE(
        m_conn.execute(u("update vfp_roster set lrsj2 = ? where xm = ?"), {u("2025/01/01 8:00:00"), u("李四")}).ok());
    ASSERT_TRUE(m_conn.execute(u("delete from vfp_roster where xm = ?"), {u("王五")}).ok());
    ASSERT_TRUE(m_conn.execute(u("insert into vfp_autoinc (xm) values (?)"), {u("三")}).ok());

    // A second connection, like a second program, sees it all.
    Connection other;
    ASSERT_TRUE(other.open(m_conn.connectionString()).ok());
    Query q(other);
    q.setSql(u("select * from vfp_roster order by xh"));
    ASSERT_TRUE(q.open().ok());
    EXPECT_EQ(q.recordCount(), 2);
    ASSERT_TRUE(q.locate(u("xm"), u("李四")));
    EXPECT_EQ(q.fieldByName(u("lrsj2")).toString(), u("2025/01/01 8:00:00"));

    Query a(other);
    a.setSql(u("select * from vfp_autoinc"));
    ASSERT_TRUE(a.open().ok());
    ASSERT_TRUE(a.append().ok());
    ASSERT_TRUE(a.setFieldValue(u("xm"), u("四")).ok());
    ASSERT_TRUE(a.post().ok());
    EXPECT_EQ(a.fieldByName(u("id")).toInt(), 4) << "the new key comes from the insert";
    EXPECT_EQ(a.lastInsertId().toInt(), 4);
    EXPECT_EQ(column(u("select id from vfp_autoinc where xm = ?"), {u("三")}), QStringList{u("3")});
}

TEST_F(DbfSourceTest, FindsTablesWrittenIntoTheFolderLater)
{
    ASSERT_TRUE(connect().ok());
    // Another program converts a spreadsheet into the folder.
    ASSERT_TRUE(platform::dbf::Table::create(m_dir.filePath(u("later.dbf")), {{u("xm"), 'C', 10}}).ok());
    auto later = platform::dbf::Table::open(m_dir.filePath(u("later.dbf")));
    ASSERT_TRUE(later.ok());
    ASSERT_TRUE(later.value()->append({u("后来")}).ok());

    EXPECT_EQ(column(u("select xm from later")), QStringList{u("后来")});
    EXPECT_TRUE(m_conn.tables().valueOr({}).contains(u("later")));
    ASSERT_TRUE(platform::dbf::Table::create(m_dir.filePath(u("later2.dbf")), {{u("xm"), 'C', 10}}).ok());
    EXPECT_TRUE(m_conn.execute(u("insert into later2 (xm) values (?)"), {u("再")}).ok());
}

TEST_F(DbfSourceTest, ExplainsTablesItCannotWriteOrOpen)
{
    // A truncated table in the folder does not stop the others.
    QFile bad(m_dir.filePath(u("broken.dbf")));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write(QByteArray("\x30\x00\x00", 3));
    bad.close();
    ASSERT_TRUE(connect().ok());

    const auto t = m_conn.tableName(u("broken"));
    ASSERT_FALSE(t.ok());
    EXPECT_TRUE(t.error().message.contains(u("too short"))) << t.error().message.toStdString();

    const auto w = m_conn.execute(u("insert into vfp_indexed (xm) values (?)"), {u("乙")});
    ASSERT_FALSE(w.ok());
    EXPECT_TRUE(w.error().message.contains(u("structural index"))) << w.error().message.toStdString();
    EXPECT_EQ(column(u("select xm from vfp_indexed")), QStringList{u("甲")});
}

TEST_F(DbfSourceTest, CreatesTablesAnotherReaderCanRead)
{
    ASSERT_TRUE(connect().ok());
    // The conversion table of a spreadsheet, as FoxPro's own SQL defines it.
    const auto created =
        m_conn.execute(u("CREATE TABLE temp (姓名 Character(50),sfzh Character(50),备注 Character(50))"));
    ASSERT_TRUE(created.ok()) << created.error().message.toStdString();
    for (int i = 0; i < 3; ++i) {
        const auto r = m_conn.execute(u("insert into temp (姓名,sfzh,备注) values (?,?,?)"),
                                      {u("张%1").arg(i), u(" 11010%1 ").arg(i), QVariant()});
        ASSERT_TRUE(r.ok()) << r.error().message.toStdString();
    }
    EXPECT_EQ(column(u("select sfzh from [temp] where 姓名 like ? order by sfzh"), {u("张%")}),
              (QStringList{u(" 110100"), u(" 110101"), u(" 110102")}));

    // Defining it again replaces the table with an empty one.
    ASSERT_TRUE(m_conn.execute(u("create table temp (a C(10))")).ok());
    EXPECT_EQ(column(u("select count(*) from temp")), QStringList{u("0")});
    ASSERT_TRUE(m_conn.execute(u("CREATE TABLE temp (姓名 Character(50),sfzh Character(50))")).ok());
    ASSERT_TRUE(m_conn.execute(u("insert into temp (姓名,sfzh) values (?,?)"), {u("王五"), u("110")}).ok());

    const auto refused = m_conn.execute(u("create table [../escape] (a C(10))"));
    EXPECT_FALSE(refused.ok());
    EXPECT_FALSE(QFile::exists(m_dir.filePath(u("../escape.dbf"))));

    // An independent reader agrees on what was written.
    if (!QFile::exists(u("/usr/bin/python3")))
        GTEST_SKIP() << "no system Python to read the table back";
    QProcess py;
    py.start(u("/usr/bin/python3"),
             {u("-c"),
              u("import dbf,sys\n"
                "t=dbf.Table(sys.argv[1]); t.open()\n"
                "print(t.codepage.name, '|'.join(t.field_names))\n"
                "for r in t: print('|'.join(str(v).strip() for v in r))\n"),
              m_dir.filePath(u("temp.dbf"))});
    ASSERT_TRUE(py.waitForFinished(30000));
    if (py.exitCode() != 0 && py.readAllStandardError().contains("No module named"))
        GTEST_SKIP() << "python3-dbf is not installed";
    const QString out = QString::fromUtf8(py.readAllStandardOutput());
    EXPECT_TRUE(out.contains(u("姓名|sfzh"), Qt::CaseInsensitive)) << out.toStdString();
    EXPECT_TRUE(out.contains(u("王五|110"))) << out.toStdString();
    EXPECT_TRUE(out.contains(u("936"))) << out.toStdString();
}

TEST_F(DbfSourceTest, FindsIntegerKeysThroughEveryKindOfChange)
{
    // `id = ?` reads the records an index names; the index must follow this
    // connection's writes and notice another program's.
    platform::dbf::FieldDef id{u("id"), 'I', 4};
    const QString file = m_dir.filePath(u("keys.dbf"));
    ASSERT_TRUE(platform::dbf::Table::create(file, {id, {u("xm"), 'C', 10}}).ok());
    ASSERT_TRUE(connect().ok());
    for (int i = 1; i <= 50; ++i)
        ASSERT_TRUE(m_conn.execute(u("insert into keys (id, xm) values (?, ?)"), {i, u("人%1").arg(i)}).ok());
    auto other = platform::dbf::Table::open(file);
    ASSERT_TRUE(other.ok());
    const QString byId = u("select xm from keys where id = ?");

    struct Step
    {
        const char* name;
        std::function<void()> change;
        int id;
        QStringList expected;
    };
    const Step steps[] = {
        {"first lookup builds the index", [] {}, 20, {u("人20")}},
        {"own update of another field",
         [&] {
             ASSERT_TRUE(m_conn.execute(u("update keys set xm = ? where id = ?"), {u("改"), 20}).ok());
         },
         20,
         {u("改")}},
        {"own update of the key",
         [&] {
             ASSERT_TRUE(m_conn.execute(u("update keys set id = ? where id = ?"), {120, 21}).ok());
         },
         120,
         {u("人21")}},
        {"the old key is gone", [] {}, 21, {}},
        {"own append",
         [&] { ASSERT_TRUE(m_conn.execute(u("insert into keys (id, xm) values (51, 'new')")).ok()); },
         51,
         {u("new")}},
        {"own delete", [&] { ASSERT_TRUE(m_conn.execute(u("delete from keys where id = 5")).ok()); }, 5, {}},
        {"another program appends",
         [&] {
             ASSERT_TRUE(other.value()->append({52, u("外加")}).ok());
         },
         52,
         {u("外加")}},
        {"another program changes a key",
         [&] {
             ASSERT_TRUE(other.value()->update(29, {130, QVariant()}, {true, false}).ok());
         },
         130,
         {u("人30")}},
        {"a key twice",
         [&] {
             ASSERT_TRUE(other.value()->append({7, u("又七")}).ok());
         },
         7,
         {u("人7"), u("又七")}},
        {"a key no record holds", [] {}, 999, {}},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        step.change();
        EXPECT_EQ(column(byId, {step.id}), step.expected);
    }
}

TEST_F(DbfSourceTest, ReadsRowIdRangesWithoutAScan)
{
    platform::dbf::FieldDef n{u("n"), 'I', 4};
    const QString file = m_dir.filePath(u("ranges.dbf"));
    ASSERT_TRUE(platform::dbf::Table::create(file, {n}).ok());
    ASSERT_TRUE(connect().ok());
    for (int i = 1; i <= 10; ++i)
        ASSERT_TRUE(m_conn.execute(u("insert into ranges (n) values (?)"), {i}).ok());
    ASSERT_TRUE(m_conn.execute(u("delete from ranges where n = 5")).ok());

    struct Case
    {
        const char* where;
        QVariantList bounds;
        QStringList expected;
    };
    const auto list = [](std::initializer_list<int> values) {
        QStringList out;
        for (int v : values)
            out << QString::number(v);
        return out;
    };
    const Case cases[] = {
        {"rowid between ? and ?", {3, 7}, list({3, 4, 6, 7})},
        {"rowid > ? and rowid < ?", {3, 7}, list({4, 6})},
        {"rowid >= ?", {9}, list({9, 10})},
        {"rowid <= ?", {2}, list({1, 2})},
        {"rowid > ?", {2.5}, list({3, 4, 6, 7, 8, 9, 10})},
        {"rowid < ?", {1}, {}},
        {"rowid between ? and ?", {8, 80}, list({8, 9, 10})},
        {"rowid between ? and ?", {-5, 0}, {}},
        {"rowid between ? and ?", {7, 3}, {}},
        {"rowid >= ?", {QVariant(QMetaType::fromType<int>())}, {}},
        {"rowid between ? and ? and n = ?", {1, 10, 4}, list({4})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.where);
        EXPECT_EQ(column(u("select n from ranges where %1 order by rowid").arg(u(c.where)), c.bounds), c.expected);
    }
}
