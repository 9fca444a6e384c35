#include "EntryRoster.h"

#include "entrydesk/IDINFORMATION.h"

#include "common/roster/DataSourceFile.h"
#include "platform/db/Connection.h"
#include "platform/db/Query.h"

#include <gtest/gtest.h>

namespace entrydesk::testing {

EntryRoster::EntryRoster(testsupport::ProgramFolder& folder, Backend backend)
    : m_folder(folder)
    , m_backend(backend)
{
    QStringList columns;
    if (backend == Backend::Sqlite) {
        folder.writeFile(u"data/roster.mdb", ""); // an empty file is an empty SQLite database
        m_connectionString = u"Provider=Microsoft.Jet.OLEDB.4.0;Data Source="_qs + folder.filePath(u"data/roster.mdb");
        columns << u"id INTEGER PRIMARY KEY AUTOINCREMENT"_qs;
        for (int field = 0; field < IDINFORMATION::FieldCount; ++field)
            columns << readColumnName(field) + (field == FieldXM ? u" VARCHAR(10)"_qs : u" VARCHAR(50)"_qs);
        columns << u"sfzh VARCHAR(18)"_qs;
    } else {
        folder.makeFolder(u"data");
        m_connectionString = u"Provider=VFPOLEDB;Data Source="_qs + folder.filePath(u"data");
        columns << u"id Integer AUTOINC"_qs;
        for (int field = 0; field < IDINFORMATION::FieldCount; ++field)
            columns << readColumnName(field) + (field == FieldXM ? u" Character(10)"_qs : u" Character(50)"_qs);
        columns << u"sfzh Character(18)"_qs;
    }
    execute(u"create table roster (%1)"_qs.arg(columns.join(u", ")));
    execute(backend == Backend::Sqlite ? u"create table zzetoc (EF VARCHAR(20), CF VARCHAR(20))"_qs
                                       : u"create table zzetoc (EF Character(20), CF Character(20))"_qs);
    platform::db::Connection c;
    EXPECT_TRUE(c.open(m_connectionString));
    const QList<std::pair<QString, QString>> map{
        {u"id"_qs, u"编号"_qs}, {u"xm"_qs, u"姓名"_qs}, {u"zjhm"_qs, u"身份证号"_qs}, {u"sbbh"_qs, u"社保编号"_qs}};
    for (const auto& [ef, cf] : map)
        EXPECT_TRUE(c.execute(u"insert into zzetoc (EF, CF) values (?, ?)"_qs, {ef, cf}));
}

void EntryRoster::writeDataSourceFile(const QString& table) const
{
    m_folder.makeFolder(u"dispPic");
    const QString type = m_backend == Backend::Sqlite ? u"mdb"_qs : u"dbf"_qs;
    EXPECT_TRUE(common::roster::writeDataSourceLines(m_folder.filePath(u"dispPic/xwdata.ini"),
                                                     {u"file"_qs,
                                                      m_connectionString,
                                                      type,
                                                      table,
                                                      u"sfzh"_qs,
                                                      u"xm"_qs,
                                                      u"xb"_qs,
                                                      u" "_qs,
                                                      u" "_qs,
                                                      u" "_qs,
                                                      u" "_qs,
                                                      u" "_qs}));
}

int EntryRoster::insert(const QVariantMap& values) const
{
    platform::db::Connection c;
    EXPECT_TRUE(c.open(m_connectionString));
    QStringList marks(values.size(), u"?"_qs);
    const auto ran = c.execute(
        u"insert into roster (%1) values (%2)"_qs.arg(values.keys().join(u", "), marks.join(u", ")), values.values());
    EXPECT_TRUE(ran) << (ran ? std::string() : ran.error().message.toStdString());
    platform::db::Query q(c);
    q.setSql(u"select max(id) from roster"_qs);
    EXPECT_TRUE(q.open());
    return q.value(0).toInt();
}

QVariant EntryRoster::value(int id, const QString& column) const
{
    platform::db::Connection c;
    EXPECT_TRUE(c.open(m_connectionString));
    platform::db::Query q(c);
    q.setSql(u"select %1 from roster where id=?"_qs.arg(column));
    q.setParams({id});
    EXPECT_TRUE(q.open());
    return q.value(0);
}

void EntryRoster::execute(const QString& sql) const
{
    platform::db::Connection c;
    ASSERT_TRUE(c.open(m_connectionString));
    const auto ran = c.execute(sql);
    ASSERT_TRUE(ran) << sql.toStdString() << ": " << (ran ? std::string() : ran.error().message.toStdString());
}

} // namespace entrydesk::testing
