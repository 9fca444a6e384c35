/*
 * Runs one set of query tests against four kinds of source: SQLite, ODBC, DBF and Firebird. SetUp
 * fills the roster table through m_conn from the people array, and the cases then read, navigate
 * and change it through Query or call Connection directly. The rows helper reads the table back
 * through a Query of its own, so a case can compare what the source holds with what the query
 * under test shows. Expected counts, record numbers and ids are worked out from the order and
 * content of people, so a change there has to be carried into the cases.
 */
#include "platform/db/Query.h"

#include "Backends.h"

#include "platform/db/Connection.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace platform::db;

namespace {

// The rows every case starts from. lrsj is NULL where nobody entered it yet.
struct Person
{
    const char* xm;
    const char* sfzh;
    const char* xb;
    const char* lrsj; // nullptr: NULL
};

// clang-format off
const Person people[] = {
    {"张三",   "110101199003070011", "男", "2024/01/02 9:05:00"},
    {"李四",   "110101199003070022", "女", nullptr},
    {"王五",   "110101199003070033", "男", nullptr},
    {"Zhao Liu", "110101199003070044", "男", "2024/02/03 10:00:00"},
    {"张三",   "110101199003070055", "女", nullptr},  // the same name twice: rows are told apart by id
};
// clang-format on

class QueryTest : public dbtest::BackendTest
{
protected:
    // Runs the base set-up first because the inserts need its connection, then adds the people in
    // array order. No id is given; the cases count on the source numbering the rows from 1, so 李四,
    // the second entry, has id 2.
    void SetUp() override
    {
        BackendTest::SetUp();
        // A skip or a fatal failure in the base set-up only returns from that function. Without
        // this check the inserts would go on without a usable connection.
        if (IsSkipped() || HasFatalFailure())
            return;
        for (const Person& p : people) {
            // A missing lrsj is bound as a null QVariant that still has the type QString, not as
            // one without a type.
            const auto r = m_conn.execute(
                QStringLiteral("insert into roster (xm, sfzh, xb, lrsj) values (?, ?, ?, ?)"),
                {QString::fromUtf8(p.xm),
                 QString::fromUtf8(p.sfzh),
                 QString::fromUtf8(p.xb),
                 p.lrsj ? QVariant(QString::fromUtf8(p.lrsj)) : QVariant(QMetaType::fromType<QString>())});
            // A fatal failure in SetUp keeps the test body from running, so no case works on a
            // half-filled table.
            ASSERT_TRUE(r.ok()) << r.error().message.toStdString();
        }
    }

    // Every row of a select, each row's values joined by "|" (NULL as "~").
    QStringList rows(const QString& sql, const QVariantList& params = {})
    {
        // A separate Query leaves the current row and edit state of the query under test alone.
        Query q(m_conn);
        q.setSql(sql);
        q.setParams(params);
        const auto opened = q.open();
        // ASSERT_TRUE needs a function returning void, so a failed open is recorded here and the
        // helper still returns a list.
        EXPECT_TRUE(opened.ok()) << sql.toStdString() << ": " << opened.error().message.toStdString();
        QStringList out;
        // Moving onto the last row with next() must leave eof false, or this loop would drop that
        // row; only a further next() may set it. An empty result has eof set from the start and
        // gives an empty list.
        for (q.first(); !q.eof(); q.next()) {
            QStringList values;
            // toString() turns NULL into an empty string, so NULL needs a mark of its own to be
            // told from an empty text.
            for (int i = 0; i < q.fieldCount(); ++i)
                values << (q.value(i).isNull() ? QStringLiteral("~") : q.value(i).toString());
            out << values.join(QLatin1Char('|'));
        }
        return out;
    }
};

// One select, the values bound to its placeholders and the result it must give in the form rows()
// returns.
struct SqlCase
{
    const char* name;
    const char* sql;
    QVariantList params;
    // One entry for each row, in result order. A select that gives several rows needs an order by,
    // since the sources may otherwise return them in different orders.
    QStringList expected;
};

// Decodes the literal as UTF-8, which the Chinese names and aliases need.
QString u(const char* text)
{
    return QString::fromUtf8(text);
}

} // namespace

// Compares results as text, so a count of five is expected as "5" whatever number type a source
// returns for it.
TEST_P(QueryTest, RunsTheStatementsThePrograms)
{
    // In "no match" the quotes in the bound value stay data; pasted into the statement they would
    // make the condition true for every row. In "and or", 李四 and the second 张三 match on xb and 王五
    // on xm, which gives 3. In "two bound", three people have xb 男, but only 王五 among them has no
    // lrsj.
    const SqlCase cases[] = {
        {"count", "select count(*) from roster", {}, {u("5")}},
        {"equal bound", "select xm from roster where sfzh = ?", {u("110101199003070022")}, {u("李四")}},
        {"no match", "select xm from roster where sfzh = ?", {u("x' or '1'='1")}, {}},
        {"like prefix",
         "select sfzh from roster where xm like ? order by sfzh",
         {u("张%")},
         {u("110101199003070011"), u("110101199003070055")}},
        {"like contains", "select xm from roster where sfzh like ? order by sfzh", {u("%0044%")}, {u("Zhao Liu")}},
        {"is null", "select xm from roster where lrsj is null order by sfzh", {}, {u("李四"), u("王五"), u("张三")}},
        {"is not null count", "select count(*) from roster where lrsj is not null", {}, {u("2")}},
        {"order desc",
         "select xb, xm from roster where xb = ? order by sfzh desc",
         {u("女")},
         {u("女|张三"), u("女|李四")}},
        {"chinese alias",
         "select xm as \"姓名\", xb as \"性别\" from roster where sfzh = ?",
         {u("110101199003070033")},
         {u("王五|男")}},
        {"integer key", "select xm from roster where id = ?", {2}, {u("李四")}},
        {"integer key as text", "select count(*) from roster where id = ?", {u("2")}, {u("1")}},
        {"like one character", "select xm from roster where sfzh like ?", {u("11010119900307004_")}, {u("Zhao Liu")}},
        {"like chinese inside",
         "select sfzh from roster where xm like ? order by sfzh",
         {u("%三")},
         {u("110101199003070011"), u("110101199003070055")}},
        {"two bound", "select xm from roster where xb = ? and lrsj is null order by sfzh", {u("男")}, {u("王五")}},
        {"and or", "select count(*) from roster where xb = ? or xm = ?", {u("女"), u("王五")}, {u("3")}},
    };
    for (const auto& c : cases) {
        // The cases share one EXPECT line, so the trace is what tells which of them failed.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(rows(u(c.sql), c.params), c.expected);
    }

    // The loop above compares values only. This part checks that the quoted alias comes back
    // unchanged as the field name and also finds the field.
    Query alias(m_conn);
    alias.setSql(u("select xm as \"姓名\" from roster where sfzh = ?"));
    alias.addParam(u("110101199003070011"));
    ASSERT_TRUE(alias.open().ok());
    EXPECT_EQ(alias.fieldName(0), u("姓名"));
    EXPECT_EQ(alias.fieldByName(u("姓名")).toString(), u("张三"));
}

// The added name ends in %, _ and a backslash, the characters with a meaning of their own in these
// patterns. likeContains has to give a pattern in which they stand for themselves.
TEST_P(QueryTest, ContainsSearchesMatchWildcardsLiterally)
{
    ASSERT_TRUE(m_conn.execute(u("insert into roster (xm, sfzh) values (?, ?)"), {u("百分之%_\\"), u("x")}).ok());
    // After C++ escaping the SQL reads escape '\', so the patterns have to use a single backslash
    // as their escape character.
    const QString sql = u("select sfzh from roster where xm like ? escape '\\' order by sfzh");
    EXPECT_EQ(rows(sql, {likeContains(u("之%_"))}), QStringList{u("x")});
    // As a wildcard, % would match all six rows; taken literally it is found only in the added
    // one.
    EXPECT_EQ(rows(sql, {likeContains(u("%"))}), QStringList{u("x")});
    EXPECT_EQ(rows(sql, {likeContains(u("_\\"))}), QStringList{u("x")});
    EXPECT_EQ(rows(sql, {likeContains(u("张"))}), (QStringList{u("110101199003070011"), u("110101199003070055")}));
    EXPECT_EQ(rows(sql, {likeContains(u("三_"))}), QStringList{}) << "an underscore is no wildcard";
}

// Uses one Query for several statements in turn: exec() for those that return no rows, open() for
// a select.
TEST_P(QueryTest, WritesThroughStatements)
{
    Query q(m_conn);
    q.setSql(u("update roster set lrsj = ? where lrsj is null and xb = ?"));
    q.setParams({u("2025/03/04 8:00:00"), u("女")});
    ASSERT_TRUE(q.exec().ok());
    // 李四 and the second 张三 have xb 女 and no lrsj, so two rows change. That leaves 王五 as the one
    // row still NULL.
    EXPECT_EQ(q.rowsAffected(), 2);
    EXPECT_EQ(rows(u("select count(*) from roster where lrsj is null")), QStringList{u("1")});

    q.setSql(u("delete from roster where sfzh = ?"));
    // The new list takes the place of the two values bound for the update; this statement has one
    // placeholder.
    q.setParams({u("110101199003070033")});
    ASSERT_TRUE(q.exec().ok());
    EXPECT_EQ(q.rowsAffected(), 1);
    EXPECT_EQ(rows(u("select count(*) from roster")), QStringList{u("4")});

    // A broken statement reports the failure.
    q.setSql(u("select nosuchcolumn from roster"));
    EXPECT_FALSE(q.open().ok());
}

// Checks position rules on a result sorted by sfzh, which is also the order of people. Records
// count from 1, field names match in any case, and a move past either end stays on the last row
// reached.
TEST_P(QueryTest, NavigatesLikeADataset)
{
    Query q(m_conn);
    q.setSql(u("select * from roster order by sfzh"));
    ASSERT_TRUE(q.open().ok());
    EXPECT_TRUE(q.bof());
    EXPECT_FALSE(q.eof());
    EXPECT_EQ(q.recNo(), 1);
    EXPECT_EQ(q.fieldByName(u("XM")).toString(), u("张三"));

    q.prior();
    EXPECT_TRUE(q.bof());
    EXPECT_EQ(q.recNo(), 1);

    q.next();
    EXPECT_FALSE(q.bof());
    EXPECT_EQ(q.fieldByName(u("sfzh")).toString(), u("110101199003070022"));

    // last() sets eof at once although record 5 is still the current row. That differs from
    // reaching the same row with next(), which the loop in rows() depends on.
    q.last();
    EXPECT_TRUE(q.eof());
    EXPECT_EQ(q.recNo(), 5);
    q.next();
    EXPECT_TRUE(q.eof());
    EXPECT_EQ(q.recNo(), 5);
    EXPECT_EQ(q.recordCount(), 5);

    EXPECT_TRUE(q.locate(u("Xm"), u("王五")));
    EXPECT_EQ(q.recNo(), 3);
    // Without CaseInsensitive the search compares case as well, so it misses "Zhao Liu". Field
    // names, by contrast, ignore case without any option.
    EXPECT_FALSE(q.locate(u("xm"), u("zhao liu")));
    EXPECT_EQ(q.recNo(), 3) << "a failed locate keeps the current row";
    EXPECT_TRUE(q.locate(u("xm"), u("zhao liu"), LocateOption::CaseInsensitive));
    EXPECT_EQ(q.recNo(), 4);
    // The key is the first 16 characters shared by all five sfzh values. Record 4 is current, yet
    // record 1 is found, so locate searches from the top and not from the current row.
    EXPECT_TRUE(q.locate(u("sfzh"), u("1101011990030700"), LocateOption::PartialKey));
    EXPECT_EQ(q.recNo(), 1);
    // An invalid QVariant searches for NULL; 李四 in record 2 is the first row without lrsj.
    EXPECT_TRUE(q.locate(u("lrsj"), QVariant()));
    EXPECT_EQ(q.recNo(), 2);
    // An unknown field name is an ordinary miss: locate returns false and fieldByName an invalid
    // QVariant.
    EXPECT_FALSE(q.locate(u("nosuchfield"), u("x")));
    EXPECT_FALSE(q.fieldByName(u("nosuchfield")).isValid());

    Query empty(m_conn);
    // The condition is false for each row, so the result has fields but no records. Both bof and
    // eof are then true, recNo is 0 and there is no row to edit.
    empty.setSql(u("select * from roster where 1 = 0"));
    ASSERT_TRUE(empty.open().ok());
    EXPECT_TRUE(empty.bof());
    EXPECT_TRUE(empty.eof());
    EXPECT_EQ(empty.recNo(), 0);
    EXPECT_EQ(empty.recordCount(), 0);
    EXPECT_FALSE(empty.edit().ok());
}

// Two rows share the name in the where clause, so post() has to write by the row's key. Writing by
// the selected name would change both.
TEST_P(QueryTest, EditsTheRowByItsOwnKey)
{
    Query q(m_conn);
    q.setSql(u("select * from roster where xm = ? order by sfzh"));
    q.addParam(u("张三"));
    ASSERT_TRUE(q.open().ok());
    // Moves to the second 张三, so a write that went to the first matching row would show up.
    q.last();
    ASSERT_EQ(q.fieldByName(u("sfzh")).toString(), u("110101199003070055"));
    ASSERT_TRUE(q.edit().ok());
    ASSERT_TRUE(q.setFieldValue(u("LRSJ"), u("2025/05/06 7:08:09")).ok());
    ASSERT_TRUE(q.post().ok());
    // The query's own copy shows the posted value without a requery.
    EXPECT_EQ(q.fieldByName(u("lrsj")).toString(), u("2025/05/06 7:08:09"));

    // Reads the table itself: the first 张三 keeps the old time and only the second has the new one.
    EXPECT_EQ(rows(u("select sfzh, lrsj from roster where xm = ? order by sfzh"), {u("张三")}),
              (QStringList{u("110101199003070011|2024/01/02 9:05:00"), u("110101199003070055|2025/05/06 7:08:09")}));

    // Writing NULL and cancelling.
    ASSERT_TRUE(q.edit().ok());
    ASSERT_TRUE(q.setFieldValue(u("lrsj"), QVariant()).ok());
    // cancel() drops the pending NULL, so the field shows the last posted value again.
    q.cancel();
    EXPECT_EQ(q.fieldByName(u("lrsj")).toString(), u("2025/05/06 7:08:09"));
    ASSERT_TRUE(q.edit().ok());
    ASSERT_TRUE(q.setFieldValue(u("lrsj"), QVariant()).ok());
    ASSERT_TRUE(q.post().ok());
    // The posted NULL brings the second 张三 back to 李四 and 王五, which makes three.
    EXPECT_EQ(rows(u("select count(*) from roster where lrsj is null")), QStringList{u("3")});

    // A value cannot be set outside edit state.
    EXPECT_FALSE(q.setFieldValue(u("xm"), u("x")).ok());
}

// Adds a row through append() and post(), then deletes a different one, checking the loaded rows
// and the table after each step.
TEST_P(QueryTest, AppendsAndDeletesByKey)
{
    Query q(m_conn);
    q.setSql(u("select * from roster"));
    ASSERT_TRUE(q.open().ok());
    ASSERT_TRUE(q.append().ok());
    ASSERT_TRUE(q.setFieldValue(u("xm"), u("赵六")).ok());
    ASSERT_TRUE(q.setFieldValue(u("sfzh"), u("110101199003070066")).ok());
    ASSERT_TRUE(q.post().ok());
    EXPECT_EQ(q.recordCount(), 6);
    // The id was not set here, so the source assigned it. The query has to learn it while posting,
    // or the new row could not be addressed by key afterwards.
    const QVariant id = q.fieldByName(u("id"));
    EXPECT_FALSE(id.isNull()) << "the new row knows its key";
    EXPECT_EQ(rows(u("select xm from roster where id = ?"), {id}), QStringList{u("赵六")});

    // Deleting the second 张三 leaves the first.
    ASSERT_TRUE(q.locate(u("sfzh"), u("110101199003070055")));
    // The posted row was still current, so the case first moves to the row to be deleted. The
    // count then goes from 6 back to 5.
    ASSERT_TRUE(q.deleteRecord().ok());
    EXPECT_EQ(q.recordCount(), 5);
    EXPECT_EQ(rows(u("select sfzh from roster where xm = ?"), {u("张三")}), QStringList{u("110101199003070011")});
}

TEST_P(QueryTest, WritesWhileAnotherQueryIsHalfRead)
{
    // A select that computes a field is read through an open cursor (one of
    // a table's own fields is read by key and holds none).
    Query reader(m_conn);
    reader.setSql(u("select id, xm, sfzh, xb, 1 + 1 as two from roster order by sfzh"));
    ASSERT_TRUE(reader.open().ok());
    // This is the condition the case needs: with all rows already loaded there would be no open
    // cursor for the write to meet.
    ASSERT_FALSE(reader.isComplete()) << "rows are read on demand";

    // The writer goes through while the reader's cursor is open; the reader
    // keeps the rows it stood on.
    const auto n = m_conn.execute(u("update roster set xb = ? where sfzh = ?"), {u("女"), u("110101199003070033")});
    ASSERT_TRUE(n.ok()) << n.error().message.toStdString();
    EXPECT_EQ(n.value(), 1);
    // The reader was incomplete before the write and now holds all five rows, so the write made it
    // load the rest first.
    EXPECT_TRUE(reader.isComplete());
    EXPECT_EQ(reader.recordCount(), 5);
    ASSERT_TRUE(reader.locate(u("sfzh"), u("110101199003070033")));
    // The new xb is looked for only after the select has run again. The row is then located anew,
    // so the case does not depend on the position surviving a requery.
    ASSERT_TRUE(reader.requery().ok());
    ASSERT_TRUE(reader.locate(u("sfzh"), u("110101199003070033")));
    EXPECT_EQ(reader.fieldByName(u("xb")).toString(), u("女"));
}

TEST_P(QueryTest, RequerySeesRowsOthersAdded)
{
    Query q(m_conn);
    q.setSql(u("select * from roster"));
    ASSERT_TRUE(q.open().ok());
    ASSERT_EQ(q.recordCount(), 5);

    {
        // A second connection to the same source stands in for another program. It goes out of
        // scope before the requery.
        Connection other;
        ASSERT_TRUE(other.open(m_connectionString).ok());
        ASSERT_TRUE(other.execute(u("insert into roster (xm, sfzh) values (?, ?)"), {u("新人"), u("1")}).ok());
    }
    ASSERT_TRUE(q.requery().ok());
    EXPECT_EQ(q.recordCount(), 6);
    EXPECT_TRUE(q.locate(u("xm"), u("新人")));
}

TEST_P(QueryTest, LoadsAndSavesBlobs)
{
    QByteArray photo("\xFF\xD8\xFF\xE0", 4);
    // The 3008 bytes include zeros and values above 0x7F, which a step treating the blob as text
    // would cut off or change.
    photo += QByteArray(3000, '\0') + QByteArray("\x01\x02\xFF\xD9", 4);
    const QString in = m_dir.filePath(u("in.jpg"));
    const QString out = m_dir.filePath(u("out.jpg"));
    {
        // The inner block closes the file, and so flushes it, before loadBlobFromFile reads it.
        QFile f(in);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(photo);
    }
    Query q(m_conn);
    q.setSql(u("select * from roster where sfzh = ?"));
    q.addParam(u("110101199003070022"));
    ASSERT_TRUE(q.open().ok());
    ASSERT_TRUE(q.edit().ok());
    ASSERT_TRUE(q.loadBlobFromFile(u("photo"), in).ok());
    ASSERT_TRUE(q.post().ok());

    // A fresh query has to fetch the photo from the source, so the comparison does not rest on the
    // bytes q still holds.
    Query back(m_conn);
    back.setSql(u("select photo from roster where sfzh = ?"));
    back.addParam(u("110101199003070022"));
    ASSERT_TRUE(back.open().ok());
    ASSERT_TRUE(back.saveBlobToFile(u("photo"), out).ok());
    QFile f(out);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), photo);

    EXPECT_FALSE(q.loadBlobFromFile(u("photo"), m_dir.filePath(u("missing.jpg"))).ok());
}

TEST_P(QueryTest, ChecksNamesAgainstTheCatalog)
{
    const auto tables = m_conn.tables();
    ASSERT_TRUE(tables.ok());
    // Fatal, because front() below needs a table to be there.
    ASSERT_EQ(tables->size(), 1) << tables->join(u(",")).toStdString() << ": no system tables";
    // The catalog's own spelling: Firebird keeps unquoted names in upper case.
    const QString roster = tables->front();
    EXPECT_EQ(roster.toLower(), u("roster"));

    // Brackets, double quotes and letter case are ignored in the lookup, and the answer is the
    // catalog's own spelling.
    for (const char* typed : {"ROSTER", "roster", "[Roster]", "\"rOsTeR\""}) {
        const auto t = m_conn.tableName(u(typed));
        ASSERT_TRUE(t.ok()) << typed;
        EXPECT_EQ(t.value(), roster);
    }
    EXPECT_EQ(m_conn.quotedTable(u("Roster")).valueOr({}), m_conn.quote(roster));
    // The whole text is looked up as one table name, so it is not found and no part of it gets
    // into a statement.
    EXPECT_FALSE(m_conn.tableName(u("roster; drop table roster")).ok());
    EXPECT_FALSE(m_conn.tableName(u("nosuch")).ok());

    const auto cols = m_conn.columns(u("roster"));
    ASSERT_TRUE(cols.ok());
    // Fatal, because positions up to 5 are read below: 1 is xm, 4 is lrsj and 5 is the blob
    // column.
    ASSERT_EQ(cols->size(), 6);
    EXPECT_EQ(cols->at(1).name.toLower(), u("xm"));
    EXPECT_FALSE(cols->at(1).isBlob);
    EXPECT_TRUE(cols->at(5).isBlob);

    // Column names are checked the same way and quoted as the catalog spells them.
    const auto c = m_conn.quotedColumn(u("roster"), u("LrSj"));
    ASSERT_TRUE(c.ok()) << c.error().message.toStdString();
    EXPECT_EQ(c.value(), m_conn.quote(cols->at(4).name));
    EXPECT_FALSE(m_conn.quotedColumn(u("roster"), u("xm) or (1=1")).ok());

    // A quoted name found this way works in a statement on every source.
    EXPECT_EQ(rows(u("select %1 from %2 where %3 = ?")
                       .arg(c.value(),
                            m_conn.quotedTable(u("roster")).valueOr({}),
                            m_conn.quotedColumn(u("roster"), u("sfzh")).valueOr({})),
                   {u("110101199003070011")}),
              QStringList{u("2024/01/02 9:05:00")});
}

TEST_P(QueryTest, RollsBackATransaction)
{
    // For a DBF source the refusal is the expected result, and the rest of the case does not
    // apply.
    if (m_conn.provider() == Provider::Dbf) {
        EXPECT_FALSE(m_conn.beginTransaction().ok()) << "a DBF folder cannot undo its writes";
        return;
    }
    ASSERT_TRUE(m_conn.beginTransaction().ok());
    ASSERT_TRUE(m_conn.execute(u("delete from roster")).ok());
    ASSERT_TRUE(m_conn.rollback().ok());
    EXPECT_EQ(rows(u("select count(*) from roster")), QStringList{u("5")});
}

// Each string is the test parameter that names a source. The lambda uses it as the suffix of the
// test name as well, so a run can be filtered by source.
INSTANTIATE_TEST_SUITE_P(Sources,
                         QueryTest,
                         ::testing::Values("sqlite", "odbc", "dbf", "firebird"),
                         [](const ::testing::TestParamInfo<const char*>& param) { return std::string(param.param); });
