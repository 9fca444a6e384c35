/*
 * Checks how a condition and a field map become a select statement, how that statement is run, and
 * how small texts and whole settings files are read. The record tests run against both roster
 * backends: SetUp() fills a roster and a map, names() takes a condition through BuildSelect and
 * RunSql and collects one column, and failure() stops at the build. The open query belongs to
 * m_db, not to the statement, so a test can go on reading it after names() returns, until the next
 * RunSql. The runner, conversion and settings tests at the end do without this fixture.
 */
#include "common/rosterquery/RecordQuery.h"

#include "tests/common/rosterquery/SheetRoster.h"

#include "common/roster/FieldMap.h"
#include "common/rosterquery/RosterDatabase.h"
#include "common/rosterquery/SettingsText.h"

#include <gtest/gtest.h>

using namespace common::rosterquery;
using testsupport::ProgramFolder;
using testsupport::RosterBackend;
using testsupport::SheetRoster;

namespace {

// ---- record statements against both roster backings

class RecordQueryTest : public ::testing::TestWithParam<RosterBackend>
{
protected:
    // The tests rely on the ids these inserts get: the tables are new, so the rows are numbered 1
    // to 5 in this order. Three of the names carry a character that LIKE or an SQL literal treats
    // specially, and one carries a backslash.
    void SetUp() override
    {
        m_roster.insert({{u"xm"_qs, u"张三"_qs}, {u"zjhm"_qs, u"410102199001011234"_qs}, {u"nl"_qs, u"30"_qs}});
        m_roster.insert({{u"xm"_qs, u"李%四"_qs}, {u"zjhm"_qs, u"110101199003070011"_qs}, {u"nl"_qs, u"9"_qs}});
        m_roster.insert({{u"xm"_qs, u"王_五"_qs}, {u"zjhm"_qs, u"410102198502020022"_qs}, {u"nl"_qs, u"41"_qs}});
        m_roster.insert({{u"xm"_qs, u"O'Brien"_qs}, {u"zjhm"_qs, u"4101"_qs}, {u"nl"_qs, u"30"_qs}});
        // No nl is given here, so this row must stay out of every comparison on age.
        m_roster.insert({{u"xm"_qs, u"赵\\六"_qs}, {u"zjhm"_qs, u"X"_qs}});
        for (int i = 0; i < common::roster::FieldMapSize; ++i) {
            const auto& rows = SheetRoster::defaultFieldMap();
            // The default map has eight rows, so from i = 7 on the index stays at 7 and the
            // entries repeat nl / 年龄, as filling from a short zzetoc does. The cast gives std::min
            // two ints, since size() is a wider type.
            const auto& [ef, cf] = rows[std::min<int>(i, static_cast<int>(rows.size()) - 1)];
            m_map[i].EF = ef;
            m_map[i].CF = cf;
        }
        common::roster::initNumericFlags(m_map);
        // A fatal failure in SetUp() makes gtest skip the test body, so no test runs on an
        // unconnected m_db.
        ASSERT_TRUE(m_db.connect(m_roster.connectionString()));
    }

    // The names (caption 姓名) the condition selects, in the statement's order.
    QStringList names(const Condition& condition)
    {
        // The table was created as "roster"; the upper-case name checks that the lookup ignores
        // case.
        const auto statement = BuildSelect(m_db.connection(), u"ROSTER"_qs, m_map, condition);
        EXPECT_TRUE(statement) << statement.error().message.toStdString();
        // A marker rather than an empty list, which would satisfy the tests that expect no rows.
        if (!statement)
            return {u"<no statement>"_qs};
        const auto ran = m_db.RunSql(*statement);
        EXPECT_TRUE(ran) << ran.error().message.toStdString();
        QStringList found;
        // Testing ran first keeps the loop off a query that never opened; the failure has been
        // recorded above.
        for (auto& q = m_db.query(); ran && !q.eof(); q.next())
            found << q.fieldByName(u"姓名"_qs).toString();
        return found;
    }

    // Expects the build to fail and hands back its error. The expectation sits in here, so callers
    // that don't care about the message ignore the result. An unexpected success gives a default
    // Error, and nothing is run in either case.
    platform::Error failure(const Condition& condition, const QString& table = u"roster"_qs)
    {
        const auto statement = BuildSelect(m_db.connection(), table, m_map, condition);
        EXPECT_FALSE(statement);
        return statement ? platform::Error{} : statement.error();
    }

    // The order of these members matters: m_roster writes into m_folder while it is constructed
    // and keeps a reference to it. Destruction runs backwards, so m_db goes before the folder its
    // files are in.
    ProgramFolder m_folder{ProgramFolder::Contents::Empty};
    SheetRoster m_roster{m_folder, GetParam()};
    common::roster::FieldMap m_map;
    RosterDatabase m_db;
};

TEST_P(RecordQueryTest, AllRecordsComeUnderTheirCaptionsInIdOrder)
{
    EXPECT_EQ(names({}), (QStringList{u"张三"_qs, u"李%四"_qs, u"王_五"_qs, u"O'Brien"_qs, u"赵\\六"_qs}));
    auto& q = m_db.query();
    // names() has read to the end, so the query must be rewound before a row can be looked at.
    q.first();
    EXPECT_EQ(q.fieldByName(u"编号"_qs).toInt(), 1);
    EXPECT_EQ(q.fieldByName(u"身份证号"_qs).toString(), u"410102199001011234"_qs);
    // Entries past the table's rows repeat the last one, column and caption alike.
    EXPECT_EQ(q.fieldCount(), common::roster::FieldMapSize);
}

// A search text is matched literally: as a wildcard, "%" or "_" would select all five rows instead
// of the one that holds the character.
TEST_P(RecordQueryTest, ContainsMatchesTheTextItselfAnywhere)
{
    struct Case
    {
        const char* value;
        QStringList expected;
    };
    const Case cases[] = {
        {"4101", {u"张三"_qs, u"王_五"_qs, u"O'Brien"_qs}},
        {"%", {u"李%四"_qs}},
        {"_", {u"王_五"_qs}},
        {"'", {u"O'Brien"_qs}},
        {"\\", {u"赵\\六"_qs}},
        {"三_", {}},
    };
    for (const Case& c : cases) {
        // Only the digits are looked for in zjhm. The upper-case XM for the others checks that
        // column names are matched without regard to case.
        const QString column = QString::fromUtf8(c.value) == u"4101" ? u"zjhm"_qs : u"XM"_qs;
        EXPECT_EQ(names({{Term{column, Compare::Contains, QString::fromUtf8(c.value)}}}), c.expected) << c.value;
    }
}

TEST_P(RecordQueryTest, EqualityTakesTextsAsTheyAreAndTheIntegerKey)
{
    EXPECT_EQ(names({{Term{u"xm"_qs, Compare::Equal, u"O'Brien"_qs}}}), QStringList{u"O'Brien"_qs});
    // 张 is only the start of 张三; an equality that stopped at the shorter text would select that
    // row.
    EXPECT_EQ(names({{Term{u"xm"_qs, Compare::Equal, u"张"_qs}}}), QStringList{});
    EXPECT_EQ(names({{Term{u"id"_qs, Compare::Equal, 3}}}), QStringList{u"王_五"_qs});
}

TEST_P(RecordQueryTest, NumericComparisonsReadTheValueAsANumber)
{
    // The last member of Term asks for a numeric comparison: the text " 4 " is read as 4 despite
    // its blanks and selects ids 4 and 5. A text that is no number, like "abc" below, already
    // fails in BuildSelect.
    EXPECT_EQ(names({{Term{u"id"_qs, Compare::GreaterEqual, u" 4 "_qs, true}}}),
              (QStringList{u"O'Brien"_qs, u"赵\\六"_qs}));
    EXPECT_EQ(names({{Term{u"id"_qs, Compare::Less, u"2"_qs, true}}}), QStringList{u"张三"_qs});
    EXPECT_FALSE(failure({{Term{u"id"_qs, Compare::Equal, u"abc"_qs, true}}}).message.isEmpty());
}

// Age 30 holds for rows 1 and 4, and "4101" occurs in rows 1, 3 and 4, so And leaves 1 and 4. Or
// with 李 adds row 2, and the result still comes in id order.
TEST_P(RecordQueryTest, TwoTermsJoinByAndOrOr)
{
    const Term age30{u"nl"_qs, Compare::Equal, u"30"_qs};
    const Term zjhm4101{u"zjhm"_qs, Compare::Contains, u"4101"_qs};
    const Term name{u"xm"_qs, Compare::Contains, u"李"_qs};
    EXPECT_EQ(names({{age30, zjhm4101}, Relation::And}), (QStringList{u"张三"_qs, u"O'Brien"_qs}));
    EXPECT_EQ(names({{age30, name}, Relation::Or}), (QStringList{u"张三"_qs, u"李%四"_qs, u"O'Brien"_qs}));
}

TEST_P(RecordQueryTest, NamesOutsideTheCatalogAreRefused)
{
    // A column name becomes part of the SQL text and cannot be bound like a value, so it has to be
    // a name the catalog knows. Set between double quotes, this one would turn into a condition of
    // its own.
    EXPECT_TRUE(failure({{Term{u"xm\" = 1 or \"xm"_qs, Compare::Equal, u"x"_qs}}}).message.contains(u"does not exist"));
    failure({{Term{QString(), Compare::Equal, u"x"_qs}}});
    failure({}, u"nosuch"_qs);
    failure({}, QString());
    // The map's columns are checked as well, even when the condition has no terms.
    m_map[3].EF = u"nosuch"_qs;
    failure({});
}

TEST_P(RecordQueryTest, AnEmptyRosterGivesAnOpenEmptyQuery)
{
    m_roster.execute(u"delete from roster"_qs);
    EXPECT_EQ(names({}), QStringList{});
    // No rows is not a failure: the query stays open and is simply at its end.
    EXPECT_TRUE(m_db.query().isOpen());
}

// Runs each TEST_P once per backend. The lambda supplies the readable end of the test name, which
// gtest allows only in letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Backends,
                         RecordQueryTest,
                         ::testing::Values(RosterBackend::Sqlite, RosterBackend::Dbf),
                         [](const ::testing::TestParamInfo<RosterBackend>& param) {
                             return param.param == RosterBackend::Sqlite ? "Sqlite" : "Dbf";
                         });

// ---- the statement runner

TEST(RosterDatabaseTest, AnEmptyStatementRunsNothingAndAFailureLeavesTheQueryClosed)
{
    ProgramFolder folder{ProgramFolder::Contents::Empty};
    SheetRoster roster(folder, RosterBackend::Sqlite);
    RosterDatabase db;
    // An empty statement succeeds with the value false, even before connect(). The next line
    // differs: there the result itself is an error, because a real statement needs a connection.
    EXPECT_FALSE(db.RunSql({}).value());
    EXPECT_FALSE(db.RunSql({u"select 1"_qs})) << "nothing is connected";
    ASSERT_TRUE(db.connect(roster.connectionString()));
    ASSERT_TRUE(db.RunSql({u"select * from zzetoc where EF = ?"_qs, {u"xm"_qs}}).value());
    EXPECT_EQ(db.query().fieldByName(u"CF"_qs).toString(), u"姓名"_qs);
    EXPECT_FALSE(db.RunSql({u"select * from nosuch"_qs}));
    // The rows of the earlier, successful statement must not stay readable after a failed one.
    EXPECT_FALSE(db.query().isOpen());
}

TEST(RosterDatabaseTest, EachStatementSeesWhatOthersWroteSince)
{
    ProgramFolder folder{ProgramFolder::Contents::Empty};
    SheetRoster roster(folder, RosterBackend::Dbf);
    RosterDatabase db;
    ASSERT_TRUE(db.connect(roster.connectionString()));
    const Statement count{u"select count(*) from roster"_qs};
    ASSERT_TRUE(db.RunSql(count));
    EXPECT_EQ(db.query().value(0).toInt(), 0);
    // insert() writes through a connection of its own while db stays connected, so the second
    // count is right only if RunSql doesn't answer from rows it read before.
    roster.insert({{u"xm"_qs, u"张三"_qs}});
    ASSERT_TRUE(db.RunSql(count));
    EXPECT_EQ(db.query().value(0).toInt(), 1);
}

// ---- small conversions

TEST(RecordQueryRules, IntegerValuesAsTheProgramsConvertThem)
{
    struct Case
    {
        const char* text;
        std::optional<int> value;
    };
    // Blanks around the number are allowed, but the rest must be a whole int: 99999999999 is past
    // the limit of 2147483647, and "15a" is refused rather than read as 15.
    const Case cases[] = {
        {"15", 15},
        {" 15 ", 15},
        {"-3", -3},
        {"abc", {}},
        {"1.5", {}},
        {"", {}},
        {"99999999999", {}},
        {"15a", {}},
    };
    for (const Case& c : cases) {
        const auto value = integerValue(QString::fromUtf8(c.text));
        EXPECT_EQ(value.ok(), c.value.has_value()) << c.text;
        // Both are tested so that a mismatch, reported above, doesn't dereference an empty value.
        if (value && c.value) {
            EXPECT_EQ(*value, *c.value) << c.text;
        }
        if (!value) {
            EXPECT_EQ(value.error().message, u"'%1' is not a valid integer value"_qs.arg(QString::fromUtf8(c.text)));
        }
    }
}

TEST(RecordQueryRules, OperatorsOfTheOperatorBox)
{
    EXPECT_EQ(compareOf(u"="), Compare::Equal);
    EXPECT_EQ(compareOf(u"LIKE"), Compare::Contains);
    EXPECT_EQ(compareOf(u">"), Compare::Greater);
    EXPECT_EQ(compareOf(u"<"), Compare::Less);
    EXPECT_EQ(compareOf(u">="), Compare::GreaterEqual);
    EXPECT_EQ(compareOf(u"<="), Compare::LessEqual);
    // The match is exact: lower case or a trailing blank is enough to be refused.
    for (const char16_t* other : {u"like", u"<>", u"", u"= ", u"; drop table roster"})
        EXPECT_FALSE(compareOf(other).has_value());
}

// ---- settings files read whole (outside data: truncated and lying files)

TEST(SettingsTextTest, FilesReadWholeUpToAZeroByte)
{
    ProgramFolder folder{ProgramFolder::Contents::Empty};
    struct Case
    {
        const char* name;
        QByteArray bytes;
        QStringList lines;
    };
    // The zero-byte case passes its length, 14, since a QByteArray made from a bare literal would
    // end at the zero. In the last case 0xC8 is the first half of a two-byte character and is
    // dropped, leaving 张.
    const Case cases[] = {
        {"crlf", "file\r\nconn\r\n", {u"file"_qs, u"conn"_qs}},
        {"lf and a cut last line", "file\nco", {u"file"_qs, u"co"_qs}},
        {"zero byte", QByteArray("file\r\nab\0cd\r\nx", 14), {u"file"_qs, u"ab"_qs}},
        {"empty", "", {}},
        {"cut GBK character", "\xd5\xc5\xc8", {u"张"_qs}},
    };
    for (const Case& c : cases) {
        folder.writeFile(u"dispPic/xwdata.ini", c.bytes);
        // Asked for with a backslash and in other case, the file is still found, and text.path
        // gives the name as it is on disk.
        const SettingsText text = readSettingsText(u"disppic\\XWDATA.ini"_qs);
        EXPECT_EQ(text.status, SettingsTextStatus::Read) << c.name;
        EXPECT_EQ(text.lines, c.lines) << c.name;
        EXPECT_EQ(text.path, folder.filePath(u"dispPic/xwdata.ini")) << c.name;
    }
}

TEST(SettingsTextTest, WhatCannotBeReadSaysWhy)
{
    ProgramFolder folder{ProgramFolder::Contents::Empty};
    EXPECT_EQ(readSettingsText(QString()).status, SettingsTextStatus::EmptyName);
    EXPECT_EQ(readSettingsText(u"dispPic/xwdata.ini"_qs).status, SettingsTextStatus::Missing);
    folder.writeFile(u"big.ini", QByteArray(MaxSettingsTextSize + 1, 'a'));
    EXPECT_EQ(readSettingsText(u"big.ini"_qs).status, SettingsTextStatus::TooLarge);
    // The limit itself is still allowed; one byte more, as above, is too large.
    folder.writeFile(u"edge.ini", QByteArray(MaxSettingsTextSize, 'a'));
    EXPECT_EQ(readSettingsText(u"edge.ini"_qs).status, SettingsTextStatus::Read);
    // A folder of that name exists, so the answer is ReadFailed and not Missing.
    folder.makeFolder(u"folder.ini");
    EXPECT_EQ(readSettingsText(u"folder.ini"_qs).status, SettingsTextStatus::ReadFailed);
}

} // namespace
