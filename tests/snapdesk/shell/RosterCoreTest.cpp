/*
 * Checks the parts of the roster feature that need no window: the header and photo path rules,
 * searching and opening tables, the converter run and the transfer client. The roster tests work
 * on a real SQLite file under an Access name, changed from outside by the sqlite3 program where a
 * second writer is wanted. The converter is tried twice, with scripted outcomes for the verdict
 * and as a real process for the table it writes. The client talks over a local socket to a
 * listener whose answer is fixed beforehand, so both the bytes sent and the reply read can be
 * compared.
 */
#include "snapdesk/shell/RosterRules.h"
#include "snapdesk/shell/RosterSource.h"
#include "snapdesk/shell/TransferClient.h"
#include "tests/snapdesk/shell/OneShotListener.h"
#include "tests/support/ProgramFolder.h"
#include "tests/support/ScriptedLauncher.h"
#include "tests/support/TestData.h"

#include "platform/db/Query.h"
#include "platform/process/SystemLauncher.h"

#include <QFile>

#include <gtest/gtest.h>

#include <chrono>

using snapdesk::RosterSource;
using testsupport::OneShotListener;
using testsupport::ProgramFolder;

namespace {

// ---- small rules

TEST(RosterRules, SpreadsheetHeadersWithOperatorCharactersAreRejected)
{
    // One operator character per row, plus the blank. The last four rows hold what has to pass,
    // among them an underscore and an empty header.
    const struct
    {
        const char* header;
        bool rejected;
    } cases[] = {
        {"出生 日期", true},
        {"a-b", true},
        {"(x)", true},
        {"a+b", true},
        {"a*b", true},
        {"x.y", true},
        {"身份证号", false},
        {"sfzh", false},
        {"", false},
        {"a_b", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(snapdesk::CheckExcelHeader(QString::fromUtf8(c.header)), c.rejected) << c.header;
}

TEST(RosterRules, SearchedPhotoNamesTakeJpgUnlessTheyCarryAnExtension)
{
    const struct
    {
        const char* text;
        const char* path;
    } cases[] = {
        {"110101", "/p/110101.jpg"},
        {"a.bmp", "/p/a.bmp"},
        {"a.bmp ", "/p/a.bmp "}, // the extension is judged on the trimmed text, the path keeps the text as typed
        {"ab.c", "/p/ab.c.jpg"},
        {"张三", "/p/张三.jpg"},
    };
    // The folder is given with blanks around it and comes out trimmed: " /p/ " and "110101" make
    // "/p/110101.jpg". In "ab.c" the single letter after the dot does not count as an extension,
    // so ".jpg" is still added.
    for (const auto& c : cases)
        EXPECT_EQ(snapdesk::searchedPhotoPath(u" /p/ "_qs, QString::fromUtf8(c.text)), QString::fromUtf8(c.path))
            << c.text;
}

// ---- the roster source over a real SQLite file

class RosterSourceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // An SQLite file stands in the Access role.
        m_path = m_folder.filePath(u"roster.mdb");
        // The table is created as "Roster" while the tests ask for "roster", so they also cover
        // name lookup that ignores case.
        ASSERT_EQ(sqlite(u"create table Roster (id integer primary key, sfzh text, xm text)"_qs), 0);
        platform::db::Connection setup;
        ASSERT_TRUE(setup.open(u"Provider=Microsoft.Jet.OLEDB.4.0;Data Source="_qs + m_path));
        // Two of the names contain LIKE wildcards and one a single backslash. They go in as
        // parameters, so they are stored exactly as written here.
        for (const char* name : {"百分之50%", "5_0号", "500号", "甲\\乙", "张三"})
            ASSERT_TRUE(setup.execute(u"insert into Roster (sfzh, xm) values (?, ?)"_qs,
                                      {QString::fromUtf8(name), QString::fromUtf8(name)}));
        ASSERT_TRUE(m_source.connectFile(u"Provider=Microsoft.Jet.OLEDB.4.0;Data Source="_qs + m_path));
    }

    // Runs the sqlite3 program on the file: another program at work on it.
    int sqlite(const QString& sql) const
    {
        // The shell sees the path in single quotes and the SQL in double quotes. A statement may
        // therefore contain single quotes, but a double quote, a dollar sign or a backtick would
        // be taken by the shell. The result is 0 when sqlite3 succeeded.
        return std::system(
            ("sqlite3 '" + QFile::encodeName(m_path).toStdString() + "' \"" + sql.toStdString() + "\"").c_str());
    }

    // Returns the xm values the search leaves in the roster query. An error also gives an empty
    // list, so the expectation inside is what tells a failed search from one without hits. It is
    // an EXPECT because gtest's ASSERT macros cannot be used in a function that returns a value.
    QStringList found(const QString& text)
    {
        QStringList names;
        auto searched = m_source.searchRoster(u"roster"_qs, u"XM"_qs, text);
        EXPECT_TRUE(searched) << (searched ? "" : searched.error().message.toStdString());
        if (!searched)
            return names;
        platform::db::Query& q = *m_source.query();
        for (q.first(); !q.eof(); q.next())
            names.append(q.fieldByName(u"xm"_qs).toString());
        return names;
    }

    ProgramFolder m_folder{ProgramFolder::Contents::Empty};
    QString m_path;
    RosterSource m_source;
};

TEST_F(RosterSourceTest, ContainsSearchTakesWildcardsAsPlainCharacters)
{
    // Taken as a wildcard, "%" would match all five rows, and so would "_", since no name is
    // empty.
    EXPECT_EQ(found(u"%"_qs), QStringList{u"百分之50%"_qs});
    EXPECT_EQ(found(u"_"_qs), QStringList{u"5_0号"_qs});
    EXPECT_EQ(found(u"\\"_qs), QStringList{u"甲\\乙"_qs});
    // A hit may lie anywhere in the value: "0号" ends both "5_0号" and "500号".
    EXPECT_EQ(found(u"0号"_qs), (QStringList{u"5_0号"_qs, u"500号"_qs}));
    EXPECT_EQ(found(u"李"_qs), QStringList());
    EXPECT_EQ(found(QString()).size(), 5); // an empty text reloads the whole table
}

TEST_F(RosterSourceTest, NamesTheSourceDoesNotHoldAreRefusedBeforeAnythingRuns)
{
    // A roster is opened first so that the refusal below can be seen to close it: rosterOpen()
    // turns from true to false.
    ASSERT_TRUE(m_source.openRoster(u"roster"_qs));
    ASSERT_TRUE(m_source.rosterOpen());

    const QString hostile = u"roster; drop table roster"_qs;
    EXPECT_FALSE(m_source.openRoster(hostile));
    EXPECT_FALSE(m_source.rosterOpen());
    EXPECT_FALSE(m_source.openFieldTable(hostile));
    EXPECT_FALSE(m_source.fieldTableOpen());
    // Here the table name is good and the column name is the one refused.
    EXPECT_FALSE(m_source.searchRoster(u"roster"_qs, u"xm) or (1=1"_qs, u"x"_qs));

    // The table is still there, under the catalog's spelling.
    auto names = m_source.openFieldTable(u"ROSTER"_qs);
    ASSERT_TRUE(names);
    // Asked for as "ROSTER", the table still gives its three columns in their order of creation.
    EXPECT_EQ(*names, (QStringList{u"id"_qs, u"sfzh"_qs, u"xm"_qs}));
    EXPECT_TRUE(m_source.openRoster(u"[roster]"_qs));
    // The name is accepted in brackets too, and five rows show that the refused names removed
    // nothing.
    EXPECT_EQ(m_source.query()->recordCount(), 5);
}

TEST_F(RosterSourceTest, RequerySeesRowsAnotherProgramAdded)
{
    ASSERT_TRUE(m_source.openRoster(u"roster"_qs));
    ASSERT_EQ(m_source.query()->recordCount(), 5);
    // The row comes from another process, so the open query cannot know of it until requery()
    // reads the table again.
    ASSERT_EQ(sqlite(u"insert into Roster (sfzh, xm) values ('9', '新来的')"_qs), 0);
    ASSERT_TRUE(m_source.requery());
    // The added row is the sixth and is expected at the end, so the cursor goes there before the
    // name is read.
    m_source.query()->last();
    EXPECT_EQ(m_source.query()->recordCount(), 6);
    EXPECT_EQ(m_source.query()->fieldByName(u"xm"_qs).toString(), u"新来的"_qs);
}

// ---- the converter run

TEST(SheetConverter, OnlyAnOrdinaryEndWithStatusZeroCounts)
{
    // The expected program path and working folder below are taken from this object, so it has to
    // live through the whole test.
    ProgramFolder folder(ProgramFolder::Contents::Empty);
    using platform::process::RunOutcome;
    const struct
    {
        const char* name;
        // As the rows show, the three values are: timed out, crashed, exit status. Just the row
        // with false, false and 0 counts as a conversion.
        RunOutcome outcome;
        bool ok;
    } cases[] = {
        {"converted", {false, false, 0}, true},
        {"failed", {false, false, 1}, false},
        {"cancelled by the operator", {false, false, 3}, false},
        {"crashed", {false, true, -1}, false},
        {"timed out", {true, true, -1}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::ScriptedLauncher launcher;
        launcher.setOutcome(c.outcome);
        EXPECT_EQ(static_cast<bool>(snapdesk::runSheetConverter(launcher, u"/in/a b.xls"_qs, u"/app/temp.dbf"_qs)),
                  c.ok);
        const auto calls = launcher.calls();
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].command.program, folder.path() + u"/sheetconv"_qs);
        // Both paths travel in a single argument, each led by a question mark. The blank in "a
        // b.xls" needs no quoting because the argument is an element of a list.
        EXPECT_EQ(calls[0].command.arguments, QStringList{u"?/in/a b.xls?/app/temp.dbf"_qs});
        EXPECT_EQ(calls[0].command.workingDir, folder.path());
        // The test passes no limit, so the value found here is the one runSheetConverter supplies
        // by itself.
        EXPECT_TRUE(calls[0].timeout.has_value());
    }
    // This launcher cannot start the program at all, which must count as a failed conversion just
    // like a bad exit status.
    testsupport::ScriptedLauncher missing;
    missing.setFailure(u"no such program"_qs);
    EXPECT_FALSE(snapdesk::runSheetConverter(missing, u"/in/a.xls"_qs, u"/app/temp.dbf"_qs));
}

TEST(SheetConverter, TheRealConverterWritesTheConversionTable)
{
    ProgramFolder folder;
    platform::process::SystemLauncher launcher;
    const QString table = folder.filePath(u"temp.dbf");
    ASSERT_TRUE(snapdesk::runSheetConverter(
        launcher, testsupport::fixturePath(u"roster/people.xlsx"_qs), table, std::chrono::seconds(60)));

    platform::db::Connection c;
    // The FoxPro provider takes the folder as its data source and the file name without extension
    // as the table, so temp.dbf is read as "temp".
    ASSERT_TRUE(c.open(u"Provider=VFPOLEDB;Data Source="_qs + folder.path()));
    platform::db::Query q(c);
    q.setSql(u"select * from temp"_qs);
    ASSERT_TRUE(q.open());
    EXPECT_EQ(q.recordCount(), 3);
    q.first();
    EXPECT_EQ(q.fieldByName(u"xm"_qs).toString(), u"张三"_qs);
}

// ---- the transfer client against a listener of its own

common::transfer::TransferRequest searchFor(const QString& key)
{
    // Builds a search request with the other text fields and the photo left empty, so that the key
    // and the command are all that varies.
    return {QString(), {}, QString(), key, common::transfer::CommandSearch};
}

TEST(TransferClient, SearchSendsItsRequestAndReadsTheOfferedPhoto)
{
    common::transfer::TransferReply reply{0, u"张三"_qs, u"Y"_qs, QByteArray("JPEGBYTES")};
    OneShotListener listener(*common::transfer::encodeReply(reply, common::transfer::CommandSearch));
    snapdesk::TransferClient client;
    QString name;
    QByteArray photo;
    // Read inside the handler, because the connection is gone again by the time exchange()
    // returns.
    bool connectedInHandler = false;
    const auto status =
        client.exchange(u"127.0.0.1"_qs, listener.port(), searchFor(u"110101"_qs), name, [&](const auto& r) {
            photo = r.offeredPhotoBlock;
            connectedInHandler = client.connected();
            // A second call while the first is still in its exchange sends nothing.
            QString other;
            EXPECT_EQ(client.exchange(u"127.0.0.1"_qs, listener.port(), searchFor(u"x"_qs), other),
                      common::transfer::TransferStatus::tsFailed);
        });
    EXPECT_EQ(status, common::transfer::TransferStatus::tsOk);
    EXPECT_EQ(name, u"张三"_qs);
    EXPECT_EQ(photo, QByteArray("JPEGBYTES"));
    EXPECT_TRUE(connectedInHandler);
    EXPECT_FALSE(client.connected());
    // The empty strings of the request give two blank lines, followed by the key and the command,
    // each ended by CR LF.
    EXPECT_EQ(listener.received(), QByteArray("\r\n\r\n110101\r\nSEARCH\r\n"));
}

TEST(TransferClient, UnreachableSilentAndBrokenListenersEndTheCall)
{
    snapdesk::TransferClient client({1000, 300});
    QString name;
    // A port that is no number and port 0 both end as "no server", the same status as a refused
    // connection.
    EXPECT_EQ(client.exchange(u"127.0.0.1"_qs, u"80x"_qs, searchFor(u"1"_qs), name),
              common::transfer::TransferStatus::tsNoServer);
    EXPECT_EQ(client.exchange(u"127.0.0.1"_qs, u"0"_qs, searchFor(u"1"_qs), name),
              common::transfer::TransferStatus::tsNoServer);
    QString gone;
    {
        // The listener's life ends with this block, which leaves a port number that was just valid
        // but on which nobody listens.
        OneShotListener listener{QByteArray()};
        gone = listener.port();
    }
    EXPECT_EQ(client.exchange(u"127.0.0.1"_qs, gone, searchFor(u"1"_qs), name),
              common::transfer::TransferStatus::tsNoServer);
    {
        // This one accepts the call but sends nothing, so the outcome is a failed exchange and not
        // a missing server.
        OneShotListener silent{QByteArray(), false};
        EXPECT_EQ(client.exchange(u"127.0.0.1"_qs, silent.port(), searchFor(u"1"_qs), name),
                  common::transfer::TransferStatus::tsFailed);
    }
    {
        // A listener that trickles a byte every 50 ms, without end, holds the
        // call no longer than its deadline; what arrived is no status.
        OneShotListener trickle(QByteArray("\0\0", 2), OneShotListener::Reply::Trickle);
        // A steady clock, so that a change of the system time cannot distort the measured wait.
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(client.exchange(u"127.0.0.1"_qs, trickle.port(), searchFor(u"1"_qs), name),
                  static_cast<common::transfer::TransferStatus>(0x7878));
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
        EXPECT_TRUE(name.isEmpty());
    }
    {
        // The status arrives, the name line is cut off.
        OneShotListener cut(QByteArray("\0\0\0\3张", 6));
        // The length 6 takes the four bytes 0 0 0 3 and two of the three UTF-8 bytes of the
        // character. The status is therefore complete, while the name stops inside a character and
        // without a line end, and must stay empty.
        EXPECT_EQ(client.exchange(u"127.0.0.1"_qs, cut.port(), searchFor(u"1"_qs), name),
                  common::transfer::TransferStatus::tsNoDatabase);
        EXPECT_TRUE(name.isEmpty());
    }
    EXPECT_FALSE(client.connected());
}

} // namespace

namespace {

// The demo program folder's roster opens as the data-file command opens it.
TEST(DemoRoster, OpensWithItsPeopleAndTheirChineseNames)
{
    RosterSource source;
    const QString folder = testsupport::sourceDir() + u"/snapdesk/appdata/roster/sourcedata"_qs;
    ASSERT_TRUE(source.connectFile(u"Provider=VFPOLEDB;Data Source="_qs + folder));
    auto tables = source.tables();
    ASSERT_TRUE(tables);
    // Connecting to a folder offers each table file in it by its base name.
    EXPECT_EQ(*tables, (QStringList{u"roster"_qs, u"zzetoc"_qs}));
    ASSERT_TRUE(source.openRoster(u"roster"_qs));
    EXPECT_EQ(source.query()->recordCount(), 5);
    source.query()->first();
    EXPECT_EQ(source.query()->fieldByName(u"id"_qs).toInt(), 1);
    EXPECT_EQ(source.query()->fieldByName(u"xm"_qs).toString(), u"张三"_qs);
    EXPECT_EQ(source.query()->fieldByName(u"sfzh"_qs).toString(), u"110101199001011237"_qs);
    EXPECT_EQ(source.query()->fieldByName(u"zjhm"_qs).toString(), u"110101199001011237"_qs);

    // The field map the sheet printer and the entry program read beside it.
    ASSERT_TRUE(source.openRoster(u"zzetoc"_qs));
    // Opening the second table replaces the roster in the same query, so the count and the fields
    // now belong to the field map.
    EXPECT_EQ(source.query()->recordCount(), 49);
    source.query()->first();
    EXPECT_EQ(source.query()->fieldByName(u"ef"_qs).toString(), u"id"_qs);
    EXPECT_EQ(source.query()->fieldByName(u"cf"_qs).toString(), u"编号"_qs);
}

} // namespace
