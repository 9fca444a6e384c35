#include "platform/db/QueryModel.h"

#include "TempFolder.h"

#include "platform/db/Connection.h"
#include "platform/db/Query.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace platform::db;

namespace {

class QueryModelTest : public dbtest::TempFolder
{
protected:
    void SetUp() override
    {
        const QString file = path("roster.mdb");
        writeFile(file, QByteArray());
        ASSERT_TRUE(m_conn.open(QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=%1").arg(file)).ok());
        ASSERT_TRUE(
            m_conn.execute(QStringLiteral("create table roster (id integer primary key, xm text, photo blob)")).ok());
        ASSERT_TRUE(
            m_conn
                .execute(QStringLiteral("with recursive n(i) as (select 1 union all select i + 1 from n where i < "
                                        "1000) insert into roster (id, xm) select i, '人' || i from n"))
                .ok());
    }

    // Opens the query and shows it in the model, under Qt's model checker.
    void show(const QString& sql)
    {
        m_query = std::make_unique<Query>(m_conn);
        m_query->setSql(sql);
        ASSERT_TRUE(m_query->open().ok());
        m_model.setQuery(m_query.get());
    }

    Connection m_conn;
    QueryModel m_model;
    QAbstractItemModelTester m_tester{&m_model, QAbstractItemModelTester::FailureReportingMode::Fatal};
    std::unique_ptr<Query> m_query;
};

} // namespace

TEST_F(QueryModelTest, HandsRowsToTheViewOnDemand)
{
    m_model.setBatchSize(100);
    // A computed field: read through a cursor as the view asks.
    show(QStringLiteral("select id, xm, 1 + 1 as two from roster order by id"));
    Query& q = *m_query;
    QueryModel& model = m_model;

    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_EQ(model.columnCount(), 3);
    EXPECT_EQ(model.headerData(1, Qt::Horizontal).toString(), QStringLiteral("xm"));
    ASSERT_TRUE(model.canFetchMore());
    model.fetchMore();
    EXPECT_EQ(model.rowCount(), 100);
    EXPECT_LT(q.fetchedRowCount(), 1000) << "the query reads no more than the view needs";
    EXPECT_EQ(model.data(model.index(99, 1)).toString(), QStringLiteral("人100"));
    while (model.canFetchMore())
        model.fetchMore();
    EXPECT_EQ(model.rowCount(), 1000);
    EXPECT_TRUE(q.isComplete());

    // A requery starts the view over.
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    ASSERT_TRUE(q.requery().ok());
    EXPECT_EQ(reset.count(), 1);
    EXPECT_EQ(model.rowCount(), 0);
}

TEST_F(QueryModelTest, HandsAKeyedRosterToTheViewAtOnce)
{
    // A whole-table select knows its rows from the open; the view reads values
    // only for the rows it shows.
    show(QStringLiteral("select * from roster order by id desc"));
    QueryModel& model = m_model;
    ASSERT_TRUE(model.canFetchMore());
    model.fetchMore();
    EXPECT_EQ(model.rowCount(), 1000);
    EXPECT_FALSE(model.canFetchMore());
    EXPECT_EQ(model.data(model.index(999, 1)).toString(), QStringLiteral("人1"));
    EXPECT_EQ(model.data(model.index(0, 1)).toString(), QStringLiteral("人1000"));
    EXPECT_EQ(model.headerData(999, Qt::Vertical).toInt(), 1000);
}

TEST_F(QueryModelTest, EditsPostWhenTheRowChanges)
{
    show(QStringLiteral("select * from roster where id <= 10 order by id"));
    Query& q = *m_query;
    QueryModel& model = m_model;
    model.fetchMore();
    ASSERT_EQ(model.rowCount(), 10);

    EXPECT_FALSE(model.setData(model.index(2, 1), QStringLiteral("改"))) << "read-only until allowed";
    model.setEditable(true);
    ASSERT_TRUE(model.setData(model.index(2, 1), QStringLiteral("改三")));
    EXPECT_EQ(model.data(model.index(2, 1)).toString(), QStringLiteral("改三"));
    EXPECT_EQ(q.state(), Query::State::Edit);
    ASSERT_TRUE(model.setData(model.index(5, 1), QStringLiteral("改六")));
    ASSERT_TRUE(q.post().ok());

    Query check(m_conn);
    check.setSql(QStringLiteral("select id from roster where xm like ? order by id"));
    check.addParam(QStringLiteral("改%"));
    ASSERT_TRUE(check.open().ok());
    QStringList ids;
    for (check.first(); !check.eof(); check.next())
        ids << check.value(0).toString();
    EXPECT_EQ(ids, (QStringList{QStringLiteral("3"), QStringLiteral("6")}));

    // Appends and deletes made through the query show in the grid.
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    ASSERT_TRUE(q.append().ok());
    ASSERT_TRUE(q.setFieldValue(QStringLiteral("xm"), QStringLiteral("新")).ok());
    ASSERT_TRUE(q.post().ok());
    EXPECT_EQ(inserted.count(), 1);
    EXPECT_EQ(model.rowCount(), 11);
    ASSERT_TRUE(q.moveTo(1));
    ASSERT_TRUE(q.deleteRecord().ok());
    EXPECT_EQ(model.rowCount(), 10);
    EXPECT_EQ(model.data(model.index(0, 1)).toString(), QStringLiteral("人2"));
}
