#include "tests/support/ProgramFolder.h"

#include "common/roster/FieldMap.h"
#include "common/roster/HandOverFile.h"
#include "common/roster/RosterDates.h"
#include "platform/db/Connection.h"
#include "platform/db/Query.h"

#include <gtest/gtest.h>

using namespace common::roster;
using testsupport::ProgramFolder;

namespace {

QString u8(const char* text)
{
    return QString::fromUtf8(text);
}

// ---- date texts, as the roster stores them and worse

struct DateCase
{
    const char* text;
    const char* separator;
    bool ok;
    const char* out; // the output; "untouched" keeps the previous value
};

// clang-format off
const DateCase dateCases[] = {
    {"2010-01-15", ".", true, "2010.01.15"},
    {"2010-1-15", ".", true, "2010.1.15"},
    {"2010/12/03 08:00:00", ".", true, "2010.12.03 08:00:00"},
    {"2010-01-15", "-", true, "2010-01-15"},
    {"2010.01.15", "/", true, "2010/01/15"},
    {"20100115", "/", true, "2010/11/"},   // eight digits come out mangled, as always
    {"", "/", false, "untouched"},
    {"2010-01-15", "", false, "untouched"},
    {"abcdefghij", "/", false, "untouched"},  // no digit in the first eight characters
    {"20", "/", true, "20//"},              // cut short: positions past the end append
    {"2", "/", true, "2//"},
    {"201", "/", true, "201//"},
    {"2010-", "/", true, "2010//"},
    {"\xe4\xba\x8c\xe9\x9b\xb6\xe4\xb8\x80\xe9\x9b\xb6", "/", false, "untouched"}, // 二零一零: no ASCII digits
};
// clang-format on

TEST(RosterDates, FormatDateRewritesSeparatorsAndSurvivesOddTexts)
{
    for (const DateCase& c : dateCases) {
        QString out = u"untouched"_qs;
        EXPECT_EQ(FormatDate(u8(c.text), u8(c.separator), out), c.ok) << c.text;
        EXPECT_EQ(out, u8(c.out)) << c.text;
    }
}

TEST(RosterDates, CountDigitsCountsAsciiDigitsOnly)
{
    int count = -1;
    EXPECT_FALSE(CountDigits(u"", count));
    EXPECT_EQ(count, -1);
    EXPECT_TRUE(CountDigits(u"2010/01/", count));
    EXPECT_EQ(count, 6);
    EXPECT_TRUE(CountDigits(u"ab\u0661", count)); // an Arabic-Indic one is no digit here
    EXPECT_EQ(count, 0);
}

// ---- the field map from zzetoc

class FieldMapTest : public ::testing::Test
{
protected:
    // A zzetoc of `rows` rows: EF "c<i>", CF "列<i>", with blanks around.
    void makeTable(int rows)
    {
        m_folder.writeFile(u"roster.mdb", ""); // an empty file is an empty SQLite database
        ASSERT_TRUE(
            m_connection.open(u"Provider=Microsoft.Jet.OLEDB.4.0;Data Source="_qs + m_folder.filePath(u"roster.mdb")));
        ASSERT_TRUE(m_connection.execute(u"create table zzetoc (EF text, CF text)"_qs));
        for (int i = 0; i < rows; ++i)
            ASSERT_TRUE(m_connection.execute(u"insert into zzetoc (EF, CF) values (?, ?)"_qs,
                                             {u" c%1 "_qs.arg(i), u"列%1  "_qs.arg(i)}));
    }

    FieldMap load()
    {
        FieldMap map;
        map.fill(ANALYSEFIELD{u"before"_qs, u"before"_qs, 7});
        platform::db::Query query(m_connection);
        query.setSql(FieldMapSql);
        EXPECT_TRUE(query.open());
        fillFieldMap(query, map);
        return map;
    }

    ProgramFolder m_folder{ProgramFolder::Contents::Empty};
    platform::db::Connection m_connection;
};

TEST_F(FieldMapTest, FiftyRowsFillFromTheFirstFortyNine)
{
    makeTable(50);
    const FieldMap map = load();
    EXPECT_EQ(map[0].EF, u"c0");
    EXPECT_EQ(map[0].CF, u"列0");
    EXPECT_EQ(map[48].EF, u"c48");
}

TEST_F(FieldMapTest, FewerRowsRepeatTheLastRow)
{
    makeTable(47);
    const FieldMap map = load();
    EXPECT_EQ(map[46].EF, u"c46");
    EXPECT_EQ(map[47].EF, u"c46");
    EXPECT_EQ(map[48].CF, u"列46");
}

TEST_F(FieldMapTest, AnEmptyTableLeavesTheMapAsItWas)
{
    makeTable(0);
    const FieldMap map = load();
    EXPECT_EQ(map[0].EF, u"before");
    EXPECT_EQ(map[48].flag, 7);
}

TEST(FieldMapFlags, OnlyEntriesZeroAndFortySixAreNumeric)
{
    FieldMap map;
    map.fill(ANALYSEFIELD{QString(), QString(), 1});
    initNumericFlags(map);
    for (int i = 0; i < FieldMapSize; ++i)
        EXPECT_EQ(map[i].flag, i == 0 || i == 46 ? 1 : 0) << i;
}

// ---- the hand-over file and the photo paths

TEST(HandOver, KeysAreReadTrimmedAndMissingOnesAreEmpty)
{
    ProgramFolder folder(ProgramFolder::Contents::Empty);
    EXPECT_TRUE(readHandOverFile(handOverFilePath()).keyColumn.isEmpty());

    folder.writeGbkLines(u"entrydesk.ini", {u"[setting]"_qs, u"namefield=  sfzh  "_qs, u"idnum= 410102 "_qs});
    const HandOver full = readHandOverFile(handOverFilePath());
    EXPECT_EQ(full.keyColumn, u"sfzh");
    EXPECT_EQ(full.keyValue, u"410102");

    // A file cut short after the section, and one whose keys sit in another section.
    folder.writeFile(u"entrydesk.ini", "[setting]\r\nnamefield");
    EXPECT_EQ(readHandOverFile(handOverFilePath()).keyColumn, QString());
    folder.writeGbkLines(u"entrydesk.ini", {u"[other]"_qs, u"namefield=xm"_qs, u"idnum=1"_qs});
    const HandOver elsewhere = readHandOverFile(handOverFilePath());
    EXPECT_TRUE(elsewhere.keyColumn.isEmpty());
    EXPECT_TRUE(elsewhere.keyValue.isEmpty());
}

TEST(PhotoPath, TargetFolderLineGivesThePhotoOfAKey)
{
    QStringList lines;
    for (int i = 0; i < 13; ++i)
        lines << u"[k%1]v"_qs.arg(i);
    lines << u8("[目标文件夹]D:\\photo\\");
    EXPECT_EQ(photoFolderOf(lines), u"D:\\photo\\");
    EXPECT_EQ(photoPathFor(photoFolderOf(lines), u"410102"_qs), u"D:/photo/410102.jpg");

    // No "]": the whole line; the text after the first "]" only; too few lines: nothing.
    lines[13] = u"/photos/"_qs;
    EXPECT_EQ(photoFolderOf(lines), u"/photos/");
    lines[13] = u"[a]/p]x/"_qs;
    EXPECT_EQ(photoFolderOf(lines), u"/p]x/");
    EXPECT_EQ(photoFolderOf(lines.mid(0, 5)), QString());
}

TEST(PhotoPath, AnExistingPhotoIsFoundWhateverItsCase)
{
    ProgramFolder folder(ProgramFolder::Contents::Empty);
    folder.writeFile(u"photos/A003.JPG", "x");
    const QString dir = folder.filePath(u"photos") + u"/"_qs;
    EXPECT_EQ(photoPathFor(dir, u"a003"_qs), folder.filePath(u"photos/A003.JPG"));
    EXPECT_EQ(photoPathFor(u"  "_qs + dir, u"b004"_qs), dir + u"b004.jpg"_qs);
    // Trimmed as a whole: a blank inside stays.
    EXPECT_EQ(photoPathFor(dir, u"b004 "_qs), dir + u"b004 .jpg"_qs);
}

} // namespace
