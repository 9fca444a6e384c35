/*
 * Checks how a roster file's path becomes a database connection, and how the chosen data source is
 * kept in a settings file. The first test compares fileSourceFor with a table of paths. The others
 * write and read the settings as lines of GBK text in a ProgramFolder that starts empty, comparing
 * exact bytes, and turn the lines read back into a roster with fileRosterOf. Failure is covered
 * too: text that cannot be encoded, a file that is missing or too large, and lines that do not
 * describe a file.
 */
#include "tests/support/ProgramFolder.h"

#include "common/roster/DataSourceFile.h"
#include "common/roster/FileSource.h"

#include <QFile>

#include <gtest/gtest.h>

#include <cerrno>
#include <sys/stat.h>

using namespace common::roster;
using testsupport::ProgramFolder;

namespace {

QString u8(const char* text)
{
    return QString::fromUtf8(text);
}

// ---- the connection string of a data file

struct SourceCase
{
    const char* path;
    // The extension in lower case, with xlsx folded into xls. An unsupported type is still
    // reported, as with txt, and a dot in a folder name does not count as an extension.
    const char* fileType;
    // Empty when the type has no provider. For a dbf the data source is the folder and the table
    // is the file's base name; for mdb, accdb and gdb it is the file itself and no table is named.
    const char* connectionString;
    const char* tableText;
    bool spreadsheet;
};

// clang-format off
const SourceCase sourceCases[] = {
    {"/data/花名册/roster.DBF", "dbf", "Provider=VFPOLEDB;Data Source=/data/花名册;Password=\"\";Collating Sequence=\"\"", "roster", false},
    {"/a.dbf", "dbf", "Provider=VFPOLEDB;Data Source=/;Password=\"\";Collating Sequence=\"\"", "a", false},
    {"C:\\a.dbf", "dbf", "Provider=VFPOLEDB;Data Source=C:\\;Password=\"\";Collating Sequence=\"\"", "a", false},
    {"/d/r.mdb", "mdb", "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=/d/r.mdb;Persist Security Info=False", "", false},
    {"/d/r.accdb", "accdb", "Provider=Microsoft.ACE.OLEDB.12.0;Data Source=/d/r.accdb;Persist Security Info=False", "", false},
    {"/d/r.gdb", "gdb", "Provider=IBOLE.Provider.v4;Persist Security Info=False;Data Source=/d/r.gdb", "", false},
    {"/in/Book1.xlsx", "xls", "Provider=VFPOLEDB;Data Source=/app;Password=\"\";Collating Sequence=\"\"", "Book1", true},
    {"/in/Book1.xls", "xls", "Provider=VFPOLEDB;Data Source=/app;Password=\"\";Collating Sequence=\"\"", "Book1", true},
    // A file name cannot add a property to the connection.
    {"/d/x;Provider=MSDASQL.mdb", "mdb", "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=\"/d/x;Provider=MSDASQL.mdb\";Persist Security Info=False", "", false},
    {"/d/notes.txt", "txt", "", "", false},
    {"/d.x/noextension", "", "", "", false},
};
// clang-format on

TEST(FileSource, EachKindOfFileGetsItsConnectionStringAndTable)
{
    for (const SourceCase& c : sourceCases) {
        SCOPED_TRACE(c.path);
        // The second argument is the folder that spreadsheets get as their data source:
        // /in/Book1.xlsx yields Data Source=/app with table Book1, not /in.
        const FileSource source = fileSourceFor(u8(c.path), u"/app"_qs);
        EXPECT_EQ(source.fileType, u8(c.fileType));
        EXPECT_EQ(source.connectionString, u8(c.connectionString));
        EXPECT_EQ(source.tableText, u8(c.tableText));
        EXPECT_EQ(source.spreadsheet, c.spreadsheet);
    }
}

// ---- the data-source settings file

QStringList savedLines()
{
    return {u"file"_qs,
            u"Provider=VFPOLEDB;Data Source=/data;Password=\"\";Collating Sequence=\"\""_qs,
            u"dbf"_qs,
            u"roster"_qs,
            u"sfzh"_qs,
            u" 姓名 "_qs,
            u"xb"_qs,
            QString(),
            QString(),
            QString(),
            u"sfzh"_qs,
            QString()};
}

TEST(DataSourceFile, WritesTwelveGbkLinesExactlyAndOwnerOnly)
{
    ProgramFolder folder(ProgramFolder::Contents::Empty);
    const QString path = folder.filePath(u"dispPic/xwdata.ini");
    folder.makeFolder(u"dispPic");
    ASSERT_TRUE(writeDataSourceLines(path, savedLines()));

    // Every line ends in CR LF, the empty last one too, hence the double line end. Reading must
    // still give twelve lines, not a thirteenth after the final line end.
    QByteArray expected = "file\r\nProvider=VFPOLEDB;Data Source=/data;Password=\"\";Collating Sequence=\"\"\r\n"
                          "dbf\r\nroster\r\nsfzh\r\n \xD0\xD5\xC3\xFB \r\nxb\r\n\r\n\r\n\r\nsfzh\r\n\r\n";
    EXPECT_EQ(folder.readFile(u"dispPic/xwdata.ini"), expected);
    struct stat info
    {
    };
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0);
    // The mask drops the file type bits and leaves the permissions: read and write for the owner,
    // nothing for others. The connection string has a Password property, so the file should not be
    // readable more widely.
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    auto read = readDataSourceLines(path);
    ASSERT_TRUE(read);
    EXPECT_EQ(*read, savedLines());
    auto roster = fileRosterOf(*read);
    ASSERT_TRUE(roster);
    EXPECT_EQ(roster->connectionString, savedLines()[1]);
    EXPECT_EQ(roster->table, u"roster"_qs);
}

// GBK has 表 but not the emoji, so a single character is enough to refuse the whole list. The old
// bytes must remain, which means the text has to be encoded before the existing file is touched.
TEST(DataSourceFile, TextGbkCannotHoldIsRefusedAndTheOldFileStays)
{
    ProgramFolder folder(ProgramFolder::Contents::Empty);
    folder.writeFile(u"dispPic/xwdata.ini", "old\r\n");
    QStringList lines = savedLines();
    lines[3] = u"表😀"_qs;
    EXPECT_FALSE(writeDataSourceLines(folder.filePath(u"dispPic/xwdata.ini"), lines));
    EXPECT_EQ(folder.readFile(u"dispPic/xwdata.ini"), QByteArray("old\r\n"));
}

struct ReadCase
{
    const char* name;
    QByteArray bytes;
    QStringList lines;
};

TEST(DataSourceFile, ReadsCutAndLyingFilesLineByLine)
{
    // CR LF, a bare LF and a lone CR each end a line. After "udllink", the bytes " \r \r\n"
    // therefore give two lines of one blank, and "t" counts although nothing ends it. An empty
    // file gives no lines rather than one empty line, and a zero byte is kept as a character,
    // which is why that row states its length of 7.
    const ReadCase cases[] = {
        {"no line end after the last line", QByteArray("file\r\nconn\r\ndbf"), {u"file"_qs, u"conn"_qs, u"dbf"_qs}},
        {"bare LF and a lone CR", QByteArray("udllink\n \r \r\nt"), {u"udllink"_qs, u" "_qs, u" "_qs, u"t"_qs}},
        {"empty", QByteArray(), {}},
        {"a zero byte inside a line", QByteArray("fi\0le\r\n", 7), {QString::fromUtf8("fi\0le", 5)}},
    };
    ProgramFolder folder(ProgramFolder::Contents::Empty);
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.name);
        folder.writeFile(u"xwdata.ini", c.bytes);
        auto read = readDataSourceLines(folder.filePath(u"xwdata.ini"));
        ASSERT_TRUE(read);
        EXPECT_EQ(*read, c.lines);
    }

    // A character cut off at the end spoils its own line only.
    folder.writeFile(u"xwdata.ini", QByteArray("file\r\nconn\r\n\xD0"));
    // 0xD0 opens a two-byte GBK character whose second byte is absent. The read still succeeds
    // with three lines; what the third one holds is left open here.
    auto cut = readDataSourceLines(folder.filePath(u"xwdata.ini"));
    ASSERT_TRUE(cut);
    ASSERT_EQ(cut->size(), 3);
    EXPECT_EQ(cut->mid(0, 2), (QStringList{u"file"_qs, u"conn"_qs}));
}

TEST(DataSourceFile, MissingOversizedAndNonFileSourcesAreErrors)
{
    ProgramFolder folder(ProgramFolder::Contents::Empty);
    auto missing = readDataSourceLines(folder.filePath(u"xwdata.ini"));
    ASSERT_FALSE(missing);
    // The error carries the errno value, so a caller can tell a file that does not exist from
    // other failures.
    EXPECT_EQ(missing.error().code, ENOENT);

    // The limit itself is still accepted; one byte more is refused.
    folder.writeFile(u"xwdata.ini", QByteArray(MaxDataSourceFileSize, 'a'));
    EXPECT_TRUE(readDataSourceLines(folder.filePath(u"xwdata.ini")));
    folder.writeFile(u"xwdata.ini", QByteArray(MaxDataSourceFileSize + 1, 'a'));
    EXPECT_FALSE(readDataSourceLines(folder.filePath(u"xwdata.ini")));

    // Four lines are not enough when the kind is udllink: only lines that describe a file give a
    // roster. An empty list must be refused without reading its first entry.
    EXPECT_FALSE(fileRosterOf({u"udllink"_qs, u" "_qs, u" "_qs, u"roster"_qs}));
    EXPECT_FALSE(fileRosterOf({}));
    EXPECT_FALSE(fileRosterOf({u"File"_qs, u"conn"_qs}));
}

} // namespace
