/*
 * Checks how a roster record becomes text and back, how edits to it are noticed, and how it is
 * read and saved. The date, status line and counter tests call the functions directly and need no
 * roster. The RecordIo tests run on a SQLite and on a DBF roster, each in its own folder: they
 * insert rows through m_roster, connect m_db to the same roster and work through that connection.
 * ReadRecord takes its row from m_db.query(), so a RunSql must come before it. A save is built by
 * saveStatement, run by ExecSql and checked by reading back through m_roster.
 */
#include "entrydesk/RecordRules.h"

#include "entrydesk/ChangeCounters.h"
#include "tests/entrydesk/EntryRoster.h"

#include "common/rosterquery/RosterDatabase.h"

#include <gtest/gtest.h>

using namespace entrydesk;
using entrydesk::testing::Backend;
using entrydesk::testing::EntryRoster;
using testsupport::ProgramFolder;

namespace {

// ---- dates and times as texts

struct ParseCase
{
    const char* text;
    const char* expected; // "yyyy-MM-dd HH:mm:ss", or nullptr for no date
};

// clang-format off
const ParseCase parseCases[] = {
    {"2010/01/15", "2010-01-15 00:00:00"},
    {"2010/1/5", "2010-01-05 00:00:00"},
    {"2010/12/03 08:00:00", "2010-12-03 08:00:00"},
    {"2010/12/03 8:05", "2010-12-03 08:05:00"},
    {" 1899/12/30 ", "1899-12-30 00:00:00"},
    {"", nullptr},
    {"   ", nullptr},
    {"2010/11/", nullptr},              // eight digits after the separator rewrite
    {"2010/02/30", nullptr},            // no such day
    {"2010/13/01", nullptr},
    {"2010/01", nullptr},               // cut short
    {"2010/", nullptr},
    {"/01/15", nullptr},
    {"2010/01/15 25:00:00", nullptr},   // no such time
    {"2010/01/15 08", nullptr},
    {"2010/01/15 08:00:00:00", nullptr},
    {"2010/+1/15", nullptr},
    {"99999/01/01", nullptr},           // a year that runs on
    {"2010/01/15abc", nullptr},
    {"0/01/01", nullptr},
};
// clang-format on

TEST(RecordRules, ParseDateTakesRosterDatesAndRefusesTheRest)
{
    // Month, day and hour may have one digit, and seconds may be left out, so 8:05 reads as
    // 08:05:00; an hour without minutes is refused.
    for (const ParseCase& c : parseCases) {
        const auto parsed = ParseDate(QString::fromUtf8(c.text));
        if (!c.expected) {
            EXPECT_FALSE(parsed.has_value()) << c.text;
            continue;
        }
        // ASSERT, because parsed is dereferenced next; a refused date here ends the test, while a
        // wrong value only fails its own row.
        ASSERT_TRUE(parsed.has_value()) << c.text;
        EXPECT_EQ(parsed->toString(u"yyyy-MM-dd HH:mm:ss"), QString::fromUtf8(c.expected)) << c.text;
    }
}

TEST(RecordRules, DateTextsIgnoreTheMachinesLocaleAndDropMidnight)
{
    EXPECT_EQ(shortDateText(ZeroDate), u"1899/12/30");
    // The hour is not padded, but minutes and seconds are: 9:05:07.
    EXPECT_EQ(dateTimeText(QDateTime(QDate(2024, 3, 1), QTime(9, 5, 7))), u"2024/03/01 9:05:07");
    EXPECT_EQ(dateTimeText(QDateTime(QDate(2024, 3, 1), QTime(0, 0))), u"2024/03/01");
    // The time is dropped only at exact midnight; one second later it is written in full.
    EXPECT_EQ(dateTimeText(QDateTime(QDate(2024, 3, 1), QTime(0, 0, 1))), u"2024/03/01 0:00:01");
}

TEST(RecordRules, StatusLineCarriesScopeAndNumber)
{
    EXPECT_EQ(statusText(u" 所有 "_qs, 15), u"  录入范围：所有    当前编号：15");
    // An empty scope gives 无 followed by five spaces, one more than in NoRecordStatus, so the two
    // texts differ in more than the number.
    EXPECT_EQ(statusText(QString(), 0), u"  录入范围：无     当前编号：0");
    EXPECT_EQ(NoRecordStatus, u"  录入范围：无    当前编号：无");

    EXPECT_EQ(currentNumberOf(NoRecordStatus), u"无");
    // The number is what follows the last full-width colon: the status line has two, and the first
    // belongs to the scope. A text without one comes back whole.
    EXPECT_EQ(currentNumberOf(statusText(u"当前"_qs, 7)), u"7");
    EXPECT_EQ(currentNumberOf(u"no colon here"_qs), u"no colon here");
    EXPECT_EQ(currentNumberOf(u"one：only"_qs), u"only");
}

// ---- the change counters

TEST(ChangeCounters, EditsAfterTheBaselineAreNoticedOnceTheCountsMove)
{
    ChangeCounters c;
    c.bump(4); // the display set the name box
    c.takeBaseline();
    EXPECT_FALSE(c.checkAgainstBaseline());

    c.bump(4); // the operator types into it
    // The check compares how many controls changed once and how many more often, not which ones.
    // The second bump takes control 4 from the first group to the second, so the counts go from 1
    // and 0 to 0 and 1.
    EXPECT_TRUE(c.checkAgainstBaseline());
    EXPECT_EQ(c.checkOnes, 0);
    EXPECT_EQ(c.checkMany, 1);

    // A control already changed twice or more goes unnoticed on its own.
    ChangeCounters twice;
    twice.bump(1);
    twice.bump(1);
    twice.takeBaseline();
    twice.bump(1);
    // Going from two changes to three keeps the control in the same group, so both counts stay as
    // they were.
    EXPECT_FALSE(twice.checkAgainstBaseline());

    // The address box only ever reaches 1.
    ChangeCounters address;
    address.setOne(13);
    address.takeBaseline();
    address.setOne(13);
    EXPECT_FALSE(address.checkAgainstBaseline());

    // Clearing resets the baseline along with the counts, so the two agree again.
    c.clear();
    EXPECT_FALSE(c.checkAgainstBaseline());
    EXPECT_EQ(c.baselineOnes + c.baselineMany, 0);
}

// ---- reading and writing a record, on both kinds of roster

class RecordIo : public ::testing::TestWithParam<Backend>
{
protected:
    // The order of these members matters: the roster is built in the folder, and on the way out
    // the connection goes first, then the roster, then the folder.
    ProgramFolder m_folder{ProgramFolder::Contents::Empty};
    EntryRoster m_roster{m_folder, GetParam()};
    RosterDatabase m_db;
};

TEST_P(RecordIo, ReadTrimsAndTakesNullAndTheNullWordForEmpty)
{
    const int id = m_roster.insert({{u"xm"_qs, u"(null)"_qs}, {u"shi"_qs, u" 郑州 "_qs}, {u"dzyj"_qs, u"a@b.cn"_qs}});
    ASSERT_TRUE(m_db.connect(m_roster.connectionString()));
    ASSERT_TRUE(*m_db.RunSql({u"select * from roster where id=?"_qs, {id}}));
    const auto record = ReadRecord(m_db.query());
    ASSERT_TRUE(record);
    // A null and an empty QString compare equal, so these checks accept either.
    EXPECT_EQ((*record)[FieldXM], QString());
    EXPECT_EQ((*record)[0], u"郑州");
    EXPECT_EQ((*record)[FieldDZYJ], u"a@b.cn");
    EXPECT_EQ((*record)[FieldZJHM], QString()); // NULL
    EXPECT_EQ((*record)[FieldLRSJ], QString());

    // A result without one of the columns cannot be read.
    ASSERT_TRUE(*m_db.RunSql({u"select id, xm from roster"_qs}));
    EXPECT_FALSE(ReadRecord(m_db.query()));
    // No row: every field is empty.
    ASSERT_TRUE(*m_db.RunSql({u"select * from roster where id=?"_qs, {id + 100}}));
    // Having no row is a success, unlike a missing column, so a caller cannot tell from the result
    // alone that nothing was found.
    const auto none = ReadRecord(m_db.query());
    ASSERT_TRUE(none);
    EXPECT_EQ((*none)[0], QString());
}

TEST_P(RecordIo, SaveWritesEveryFieldBoundByTheRowsOwnId)
{
    const int first = m_roster.insert({{u"xm"_qs, u"甲"_qs}});
    const int second = m_roster.insert({{u"xm"_qs, u"乙"_qs}});
    ASSERT_TRUE(m_db.connect(m_roster.connectionString()));

    IDINFORMATION record;
    // Each field gets a blank first, so the statement has a value for every column; three are then
    // overwritten.
    record.fields.fill(u" "_qs);
    record[FieldXM] = u"O'Brien"_qs; // a quote is only a value
    // Put into the statement's text, this value would end its literal and set xm. Bound, it is
    // stored as it stands in shi, and xm keeps O'Brien.
    record[0] = u"x', xm='hacked"_qs;
    record[FieldLRSJ] = u"2024/03/01 9:00:00"_qs;
    // The table is found although its name is given in capitals here and in small letters
    // elsewhere.
    const auto statement = saveStatement(m_db, u"ROSTER"_qs, record, second);
    ASSERT_TRUE(statement) << statement.error().message.toStdString();
    ASSERT_TRUE(m_db.ExecSql(*statement));

    EXPECT_EQ(m_roster.value(second, u"xm"_qs).toString(), u"O'Brien");
    EXPECT_EQ(m_roster.value(second, u"shi"_qs).toString(), u"x', xm='hacked");
    EXPECT_EQ(m_roster.value(second, u"LRSJ"_qs).toString(), u"2024/03/01 9:00:00");
    // The first row is there to show that the save touches only the row with the given id.
    EXPECT_EQ(m_roster.value(first, u"xm"_qs).toString(), u"甲");
    EXPECT_TRUE(m_roster.value(first, u"LRSJ"_qs).isNull());
}

TEST_P(RecordIo, NamesThatAreNotInTheCatalogAreRefused)
{
    ASSERT_TRUE(m_db.connect(m_roster.connectionString()));
    IDINFORMATION record;
    // The refusal comes while the statement is being built, before anything could be run.
    EXPECT_FALSE(saveStatement(m_db, u"roster; drop table roster"_qs, record, 1));
    EXPECT_FALSE(saveStatement(m_db, u"zzetoc"_qs, record, 1)); // no person columns
    EXPECT_FALSE(m_db.quotedTable(u"nosuch"_qs));

    RosterDatabase unconnected;
    EXPECT_FALSE(saveStatement(unconnected, u"roster"_qs, record, 1));
    // RunSql answers on two levels: without a connection the result itself is a failure, while an
    // empty statement gives a valid result holding false.
    EXPECT_FALSE(unconnected.RunSql({u"select * from roster"_qs}));
    EXPECT_FALSE(*m_db.RunSql({QString()})); // an empty statement runs nothing
}

INSTANTIATE_TEST_SUITE_P(Rosters,
                         RecordIo,
                         ::testing::Values(Backend::Sqlite, Backend::Dbf),
                         [](const ::testing::TestParamInfo<Backend>& param) {
                             // These names end the test names in /Sqlite and /Dbf instead of an
                             // index, so a failure says which kind of roster it was.
                             return param.param == Backend::Sqlite ? "Sqlite" : "Dbf";
                         });

} // namespace
