/*
 * Creates a small roster database for tests and gives them ways to fill and inspect it. The
 * constructor works out the connection string and column types for the chosen backend, creates the
 * tables roster and zzetoc, and writes the field map. Each later helper opens a connection of its
 * own from that string and drops it on return, so nothing here holds the database open while the
 * code under test uses it. The folder is kept by reference and must outlive the object.
 */
#include "SheetRoster.h"

#include "common/roster/DataSourceFile.h"
#include "platform/db/Connection.h"
#include "platform/db/Query.h"

#include <gtest/gtest.h>

namespace testsupport {

namespace {

RosterLayout sheetLayout()
{
    RosterLayout layout;
    for (const QString& column : {u"xm"_qs, u"zjhm"_qs, u"sbbh"_qs, u"lxfs"_qs, u"hkszd"_qs, u"txdz"_qs, u"nl"_qs})
        layout.columns.append({column, 40});
    layout.fieldMap = SheetRoster::defaultFieldMap();
    // The third column is a blank, so the settings file still has a line in its place.
    layout.dataSourceColumns = QStringList{u"zjhm"_qs, u"xm"_qs, u" "_qs};
    return layout;
}

} // namespace

SheetRoster::SheetRoster(ProgramFolder& folder, RosterBackend backend)
    : SheetRoster(folder, backend, sheetLayout())
{}

SheetRoster::SheetRoster(ProgramFolder& folder, RosterBackend backend, RosterLayout layout)
    : m_folder(folder)
    , m_backend(backend)
    , m_layout(std::move(layout))
{
    QStringList columns;
    if (backend == RosterBackend::Sqlite) {
        folder.writeFile(u"data/roster.mdb", ""); // an empty file is an empty SQLite database
        m_connectionString = u"Provider=Microsoft.Jet.OLEDB.4.0;Data Source="_qs + folder.filePath(u"data/roster.mdb");
        // In both backends id comes first and numbers itself, which is why insert() never passes
        // one.
        columns << u"id INTEGER PRIMARY KEY AUTOINCREMENT"_qs;
        for (const auto& [column, width] : m_layout.columns)
            columns << u"%1 VARCHAR(%2)"_qs.arg(column).arg(width);
    } else {
        // For this backend the data source is the folder, not a file in it.
        folder.makeFolder(u"data");
        m_connectionString = u"Provider=VFPOLEDB;Data Source="_qs + folder.filePath(u"data");
        columns << u"id Integer AUTOINC"_qs;
        for (const auto& [column, width] : m_layout.columns)
            columns << u"%1 Character(%2)"_qs.arg(column).arg(width);
    }
    execute(u"create table roster (%1)"_qs.arg(columns.join(u", ")));
    execute(backend == RosterBackend::Sqlite ? u"create table zzetoc (EF VARCHAR(20), CF VARCHAR(20))"_qs
                                             : u"create table zzetoc (EF Character(20), CF Character(20))"_qs);
    writeFieldMap(m_layout.fieldMap);
}

QList<std::pair<QString, QString>> SheetRoster::defaultFieldMap()
{
    return {{u"id"_qs, u"编号"_qs},
            {u"xm"_qs, u"姓名"_qs},
            {u"zjhm"_qs, u"身份证号"_qs},
            {u"sbbh"_qs, u"社保编号"_qs},
            {u"lxfs"_qs, u"联系方式"_qs},
            {u"hkszd"_qs, u"户口所在地"_qs},
            {u"txdz"_qs, u"通讯地址"_qs},
            {u"nl"_qs, u"年龄"_qs}};
}

void SheetRoster::writeFieldMap(const QList<std::pair<QString, QString>>& rows) const
{
    // Runs on a connection of its own, closed again before the one below opens.
    execute(u"delete from zzetoc"_qs);
    platform::db::Connection c;
    ASSERT_TRUE(c.open(m_connectionString));
    for (const auto& [ef, cf] : rows)
        ASSERT_TRUE(c.execute(u"insert into zzetoc (EF, CF) values (?, ?)"_qs, {ef, cf}));
}

void SheetRoster::writeDataSourceFile(const QString& table) const
{
    m_folder.makeFolder(u"dispPic");
    const QString type = m_backend == RosterBackend::Sqlite ? u"mdb"_qs : u"dbf"_qs;
    QStringList lines{u"file"_qs, m_connectionString, type, table};
    lines << m_layout.dataSourceColumns;
    // Four lines plus the usual three columns make seven, so five blank lines bring the file to
    // twelve. A longer layout is not cut.
    while (lines.size() < 12)
        lines << u" "_qs;
    EXPECT_TRUE(common::roster::writeDataSourceLines(m_folder.filePath(u"dispPic/xwdata.ini"), lines));
}

// keys() and values() of a QVariantMap come in the same sorted order, so each value meets its own
// column: xm and zjhm give "(xm, zjhm) values (?, ?)". The new row has the highest id, which
// max(id) reads back. EXPECT is used because gtest's ASSERT macros only work in functions
// returning void.
int SheetRoster::insert(const QVariantMap& values) const
{
    platform::db::Connection c;
    EXPECT_TRUE(c.open(m_connectionString));
    const QStringList marks(values.size(), u"?"_qs);
    const auto ran = c.execute(
        u"insert into roster (%1) values (%2)"_qs.arg(values.keys().join(u", "), marks.join(u", ")), values.values());
    EXPECT_TRUE(ran) << (ran ? std::string() : ran.error().message.toStdString());
    platform::db::Query q(c);
    q.setSql(u"select max(id) from roster"_qs);
    EXPECT_TRUE(q.open());
    return q.value(0).toInt();
}

QVariant SheetRoster::value(int id, const QString& column) const
{
    platform::db::Connection c;
    EXPECT_TRUE(c.open(m_connectionString));
    platform::db::Query q(c);
    // A column name can't be bound as a parameter, so it goes into the text as given; the id is
    // bound.
    q.setSql(u"select %1 from roster where id=?"_qs.arg(column));
    q.setParams({id});
    EXPECT_TRUE(q.open());
    return q.value(0);
}

// ASSERT leaves only this function: after a failed statement the caller, the constructor included,
// carries on with the failure recorded.
void SheetRoster::execute(const QString& sql) const
{
    platform::db::Connection c;
    ASSERT_TRUE(c.open(m_connectionString));
    const auto ran = c.execute(sql);
    ASSERT_TRUE(ran) << sql.toStdString() << ": " << (ran ? std::string() : ran.error().message.toStdString());
}

} // namespace testsupport
