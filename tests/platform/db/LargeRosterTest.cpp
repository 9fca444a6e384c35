#include "Backends.h"

#include "platform/db/Connection.h"
#include "platform/db/Query.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace platform::db;

namespace {

// More rows than the query reads at a time, so moves, searches and edits
// reach rows no window has read yet.
constexpr int Rows = 300;

QString u(const char* text)
{
    return QString::fromUtf8(text);
}

QString valueOf(const Query& q, const char* field)
{
    return q.fieldByName(QString::fromUtf8(field)).toString();
}

QString sfzh(int row)
{
    return QStringLiteral("1101011990%1").arg(row, 8, 10, QLatin1Char('0'));
}

// Row n (1-based) of the roster: "人n", its own identity number, a sex, and
// no entry time on every third row. Names start with blanks on every tenth row.
QVariantList person(int row)
{
    const QString name = (row % 10 == 0 ? QStringLiteral("  ") : QString()) + QStringLiteral("人%1").arg(row);
    return {name,
            sfzh(row),
            row % 2 ? u("男") : u("女"),
            row % 3 == 0 ? QVariant(QMetaType::fromType<QString>()) : QVariant(u("2024/01/02 9:05:00"))};
}

class LargeRosterTest : public dbtest::BackendTest
{
protected:
    void SetUp() override
    {
        BackendTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        (void)m_conn.beginTransaction(); // DBF folders refuse; their writes go to the file at once
        for (int row = 1; row <= Rows; ++row) {
            const auto r =
                m_conn.execute(u("insert into roster (xm, sfzh, xb, lrsj) values (?, ?, ?, ?)"), person(row));
            ASSERT_TRUE(r.ok()) << r.error().message.toStdString();
        }
        (void)m_conn.commit();
        m_query = std::make_unique<Query>(m_conn);
        m_query->setSql(u("select * from roster"));
        const auto q = m_query->open();
        ASSERT_TRUE(q.ok()) << q.error().message.toStdString();
    }

    QString at(const char* field) const { return valueOf(*m_query, field); }

    // The stored row of an identity number, read by a connection of its own.
    QStringList stored(const QString& number)
    {
        Connection other;
        EXPECT_TRUE(other.open(m_connectionString).ok());
        Query q(other);
        q.setSql(u("select xm, xb from roster where sfzh = ?"));
        q.addParam(number);
        EXPECT_TRUE(q.open().ok());
        QStringList out;
        for (q.first(); !q.eof(); q.next())
            out << q.value(0).toString() + QLatin1Char('|') + q.value(1).toString();
        return out;
    }

    std::unique_ptr<Query> m_query;
};

} // namespace

TEST_P(LargeRosterTest, CountsAndMovesToBothEnds)
{
    Query& q = *m_query;
    EXPECT_EQ(q.fetchedRowCount(), Rows) << "the roster's size is known at open";
    EXPECT_EQ(q.recordCount(), Rows);
    EXPECT_EQ(q.recNo(), 1);
    EXPECT_TRUE(q.bof());
    EXPECT_EQ(at("sfzh"), sfzh(1));

    q.last();
    EXPECT_EQ(q.recNo(), Rows);
    EXPECT_TRUE(q.eof());
    EXPECT_EQ(at("sfzh"), sfzh(Rows));
    EXPECT_EQ(at("xm"), u("  人300")) << "blanks the value starts with stay";
    EXPECT_TRUE(q.fieldByName(u("lrsj")).isNull());
    q.prior();
    EXPECT_EQ(at("sfzh"), sfzh(Rows - 1));
    q.next();
    q.next();
    EXPECT_TRUE(q.eof());
    EXPECT_EQ(q.recNo(), Rows);

    ASSERT_TRUE(q.moveTo(129));
    EXPECT_EQ(at("sfzh"), sfzh(129));
    EXPECT_FALSE(q.moveTo(Rows + 1));
    EXPECT_EQ(q.recNo(), 129);
    q.first();
    EXPECT_EQ(at("xm"), u("人1"));
    int walked = 0;
    for (q.first(); !q.eof(); q.next())
        EXPECT_EQ(at("sfzh"), sfzh(++walked));
    EXPECT_EQ(walked, Rows);
    EXPECT_EQ(q.fetchedRowCount(), Rows);
    EXPECT_EQ(q.valueAt(199, q.fieldIndex(u("sfzh"))).toString(), sfzh(200));
}

TEST_P(LargeRosterTest, LocatesPastTheFirstWindow)
{
    struct Case
    {
        const char* name;
        const char* field;
        QVariant value;
        LocateOptions options;
        int recNo; // 0: not found, the record stays
    };
    const Case cases[] = {
        {"identity number", "sfzh", sfzh(250), {}, 250},
        {"identity number, any case", "SFZH", sfzh(299), LocateOption::CaseInsensitive, 299},
        {"name starting with", "xm", u("人28"), LocateOption::PartialKey, 28},
        {"name starting with, past the first window", "xm", u("人17"), LocateOption::PartialKey, 17},
        {"blanks kept: the bare name is another", "xm", u("人290"), {}, 0},
        {"blanks kept", "xm", u("  人290"), {}, 290},
        {"blanks kept, any case", "xm", u("  人290"), LocateOption::CaseInsensitive, 290},
        {"blanks kept, starting with", "xm", u(" "), LocateOption::PartialKey, 10},
        {"null", "lrsj", QVariant(QMetaType::fromType<QString>()), {}, 3},
        {"number", "id", 222, {}, 222},
        {"missing", "sfzh", sfzh(Rows + 1), {}, 0},
        {"pattern characters are text", "xm", u("人%"), LocateOption::PartialKey, 0},
        {"not a prefix", "xm", u("00"), LocateOption::PartialKey, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Query& q = *m_query;
        ASSERT_TRUE(q.moveTo(7));
        EXPECT_EQ(q.locate(u(c.field), c.value, c.options), c.recNo > 0);
        EXPECT_EQ(q.recNo(), c.recNo > 0 ? c.recNo : 7);
        if (c.recNo > 0) {
            EXPECT_EQ(at("sfzh"), sfzh(c.recNo));
        }
    }
}

TEST_P(LargeRosterTest, EditsAndAppendsWhileRowsArePartlyRead)
{
    Query& q = *m_query;
    ASSERT_TRUE(q.moveTo(260));
    ASSERT_TRUE(q.edit().ok());
    ASSERT_TRUE(q.setFieldValue(u("xb"), u("改")).ok());
    const auto posted = q.post();
    ASSERT_TRUE(posted.ok()) << posted.error().message.toStdString();
    EXPECT_EQ(at("xb"), u("改"));
    EXPECT_EQ(stored(sfzh(260)), QStringList{u("  人260|改")});
    EXPECT_EQ(stored(sfzh(259)), QStringList{u("人259|男")}) << "the rows around it are untouched";

    ASSERT_TRUE(q.append().ok());
    ASSERT_TRUE(q.setFieldValue(u("xm"), u("新人")).ok());
    ASSERT_TRUE(q.setFieldValue(u("sfzh"), sfzh(9999)).ok());
    const auto appended = q.post();
    ASSERT_TRUE(appended.ok()) << appended.error().message.toStdString();
    EXPECT_EQ(q.recordCount(), Rows + 1);
    EXPECT_EQ(q.recNo(), Rows + 1);
    EXPECT_FALSE(q.fieldByName(u("id")).isNull()) << "the new row reads back with its key";
    q.first();
    q.last();
    EXPECT_EQ(at("xm"), u("新人"));
    ASSERT_TRUE(q.locate(u("sfzh"), sfzh(9999)));
    EXPECT_EQ(q.recNo(), Rows + 1);

    ASSERT_TRUE(q.moveTo(150));
    ASSERT_TRUE(q.deleteRecord().ok());
    EXPECT_EQ(q.recordCount(), Rows);
    EXPECT_EQ(at("sfzh"), sfzh(151)) << "the next row takes its place";
    EXPECT_TRUE(stored(sfzh(150)).isEmpty());
    EXPECT_EQ(q.valueAt(Rows - 1, q.fieldIndex(u("xm"))).toString(), u("新人"));

    ASSERT_TRUE(q.requery().ok());
    EXPECT_EQ(q.recordCount(), Rows);
    EXPECT_EQ(at("sfzh"), sfzh(1));
}

TEST_P(LargeRosterTest, ShowsOneRosterWhenAnotherProgramChangesItBetweenReads)
{
    Query& q = *m_query;
    EXPECT_EQ(at("sfzh"), sfzh(1)); // the first window is read
    {
        Connection other;
        ASSERT_TRUE(other.open(m_connectionString).ok());
        ASSERT_TRUE(other.execute(u("delete from roster where sfzh = ?"), {sfzh(200)}).ok());
        ASSERT_TRUE(other.execute(u("update roster set xb = ? where sfzh = ?"), {u("外"), sfzh(250)}).ok());
        ASSERT_TRUE(other.execute(u("insert into roster (xm, sfzh) values (?, ?)"), {u("外人"), sfzh(7777)}).ok());
    }
    // The roster keeps its members and places until it is read again.
    EXPECT_EQ(q.recordCount(), Rows);
    ASSERT_TRUE(q.moveTo(200));
    EXPECT_TRUE(q.fieldByName(u("sfzh")).isNull()) << "a row deleted elsewhere has no values";
    EXPECT_FALSE(q.edit().ok());
    EXPECT_FALSE(q.deleteRecord().ok());
    ASSERT_TRUE(q.moveTo(250));
    EXPECT_EQ(at("xb"), u("外")) << "a row is read as it is now";
    EXPECT_FALSE(q.locate(u("sfzh"), sfzh(7777))) << "rows added elsewhere join at the next requery";

    // An edit lands on the record shown, whatever moved around it.
    ASSERT_TRUE(q.moveTo(251));
    ASSERT_TRUE(q.edit().ok());
    ASSERT_TRUE(q.setFieldValue(u("xb"), u("本")).ok());
    ASSERT_TRUE(q.post().ok());
    EXPECT_EQ(stored(sfzh(251)), QStringList{u("人251|本")});
    EXPECT_EQ(stored(sfzh(252)), QStringList{u("人252|女")});

    ASSERT_TRUE(q.requery().ok());
    EXPECT_EQ(q.recordCount(), Rows);
    ASSERT_TRUE(q.locate(u("sfzh"), sfzh(7777)));
    EXPECT_EQ(q.recNo(), Rows);
}

TEST_P(LargeRosterTest, ReadsChosenFieldsUnderOtherNamesInTheirOrder)
{
    Query q(m_conn);
    q.setSql(u("select sfzh as \"证件\", xm from roster where xb = ? order by id desc"));
    q.addParam(u("男"));
    ASSERT_TRUE(q.open().ok());
    EXPECT_EQ(q.fetchedRowCount(), Rows / 2) << "the roster's size is known at open";
    EXPECT_EQ(q.fieldCount(), 2);
    EXPECT_EQ(q.fieldName(0), u("证件"));
    EXPECT_EQ(q.fieldByName(u("证件")).toString(), sfzh(Rows - 1));
    q.last();
    EXPECT_EQ(q.fieldByName(u("证件")).toString(), sfzh(1));
    ASSERT_TRUE(q.locate(u("证件"), sfzh(151)));
    EXPECT_EQ(q.recNo(), (Rows - 1 - 151) / 2 + 1);
    EXPECT_FALSE(q.locate(u("证件"), sfzh(150))) << "a row the where clause leaves out";

    // Rows far apart (every tenth) are read by a list of their keys.
    Query sparse(m_conn);
    sparse.setSql(u("select xm from roster where sfzh like ? order by id"));
    sparse.addParam(u("%0"));
    ASSERT_TRUE(sparse.open().ok());
    QStringList names;
    for (sparse.first(); !sparse.eof(); sparse.next())
        names << sparse.value(0).toString();
    ASSERT_EQ(names.size(), Rows / 10);
    EXPECT_EQ(names.front(), u("  人10"));
    EXPECT_EQ(names.back(), u("  人300"));
}

TEST_P(LargeRosterTest, SearchesWithBoundPatterns)
{
    struct Case
    {
        const char* sql;
        QVariantList params;
        int count;
    };
    const Case cases[] = {
        {"select * from roster where xm like ? escape '\\'", {likeContains(u("人29"))}, 11},
        {"select * from roster where xm like ? escape '\\'", {likeContains(u("%"))}, 0},
        {"select * from roster where xm like ? escape '\\'", {likeContains(u("人2_"))}, 0},
        {"select * from roster where xm like ? escape '\\'", {u("%人2_")}, 10},
        {"select * from roster where xb <> '?' and xm LIKE ? ESCAPE '\\' and sfzh like ?",
         {likeContains(u("人1")), u("%1")},
         12},
        {"select * from roster where sfzh like ? and xm like ? escape '\\'", {u("%0"), likeContains(u("人"))}, 30},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sql);
        Query q(m_conn);
        q.setSql(u(c.sql));
        q.setParams(c.params);
        const auto opened = q.open();
        ASSERT_TRUE(opened.ok()) << opened.error().message.toStdString();
        EXPECT_EQ(q.recordCount(), c.count);
    }
}

TEST_P(LargeRosterTest, ReadsATableWithoutAKeyByItsRowIds)
{
    // A roster without id or primary key: its rows still have row ids where
    // the source is SQLite behind ODBC.
    if (std::string(GetParam()) != "odbc")
        GTEST_SKIP() << "a keyless table of an ODBC source";
    ASSERT_TRUE(m_conn.execute(u("create table nokey (sfzh varchar(18), xm varchar(20))")).ok());
    ASSERT_TRUE(m_conn.execute(u("insert into nokey select sfzh, xm from roster")).ok());
    Query q(m_conn);
    q.setSql(u("select * from nokey"));
    ASSERT_TRUE(q.open().ok());
    EXPECT_EQ(q.fetchedRowCount(), Rows) << "read by key";
    q.last();
    EXPECT_EQ(valueOf(q, "sfzh"), sfzh(Rows));
    ASSERT_TRUE(q.locate(u("sfzh"), sfzh(200)));
    EXPECT_EQ(q.recNo(), 200);

    q.setKeyFields({u("sfzh")});
    ASSERT_TRUE(q.append().ok());
    ASSERT_TRUE(q.setFieldValue(u("sfzh"), sfzh(9999)).ok());
    ASSERT_TRUE(q.post().ok());
    ASSERT_TRUE(q.moveTo(150));
    ASSERT_TRUE(q.deleteRecord().ok()); // the rows behind it are read again, the new one by its row id
    q.last();
    EXPECT_EQ(valueOf(q, "sfzh"), sfzh(9999));
    EXPECT_EQ(q.recordCount(), Rows);
}

INSTANTIATE_TEST_SUITE_P(Sources,
                         LargeRosterTest,
                         ::testing::Values("sqlite", "odbc", "dbf", "firebird"),
                         [](const ::testing::TestParamInfo<const char*>& param) { return std::string(param.param); });
