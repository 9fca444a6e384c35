/*
 * Checks the text file layer against real files in a test folder: GBK lines ended by CR LF, binary
 * data whose line feeds are expanded as in C text mode, and replacement that either succeeds or
 * leaves the old file as it was. Writers are compared with the raw bytes on disk before anything
 * is read back, so matching mistakes in a writer and its reader can't hide each other. Disk faults
 * are staged by handing replaceFile a table of system calls with one entry swapped for a failing
 * function. One of these, failingWrite, uses up the shared g_writeBudget, which has to be set
 * before each replace.
 */
#include "platform/textfile/TextFile.h"

#include "tests/support/ProgramFolder.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

using namespace platform;
using testsupport::ProgramFolder;

namespace {

// Spelling GBK text as hex digits, two per byte, keeps the expected bytes independent of the
// encoding of this source file.
QByteArray hex(const char* h)
{
    return QByteArray::fromHex(h);
}

class TextFileTest : public ::testing::Test
{
protected:
    // googletest builds a new fixture object for each test, so file names such as a.ini and
    // xwcam.ini can be used again without one test seeing another's files.
    ProgramFolder folder{ProgramFolder::Contents::Empty};
};

} // namespace

TEST(TextLines, SplitAtEveryKindOfLineEnd)
{
    // No bytes give no lines, and an end after the last line does not open another. CR LF counts
    // as one end, so "\r\n\r\nc\r\n" gives two empty lines and then "c".
    struct Case
    {
        const char* label;
        QByteArray bytes;
        QStringList lines;
    };
    const Case cases[] = {
        {"empty", "", {}},
        {"crlf", "file\r\nProvider=x\r\n", {QStringLiteral("file"), QStringLiteral("Provider=x")}},
        {"lf", "file\nProvider=x\n", {QStringLiteral("file"), QStringLiteral("Provider=x")}},
        {"no end after the last line", "a\r\nb", {QStringLiteral("a"), QStringLiteral("b")}},
        {"empty lines count", "\r\n\r\nc\r\n", {QString(), QString(), QStringLiteral("c")}},
        {"lone cr", "a\rb\r\n", {QStringLiteral("a"), QStringLiteral("b")}},
        {"blanks kept", " a \r\n", {QStringLiteral(" a ")}},
        {"gbk", hex("d5c5c8fd0d0a"), {QStringLiteral("张三")}},
        // A GBK trail byte may be 0x5C "\" or 0x7C: the lines still split only at CR and LF.
        {"trail bytes", hex("c05c0d0a"), {QStringLiteral("繺")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(textfile::splitLines(c.bytes), c.lines);
    }
}

TEST(TextLines, AreAddressedFromZeroAndFromOne)
{
    // With four lines, lineAt takes 0 to 3 and lineNumber takes 1 to 4, so index 3 and number 4
    // both name the last one. Outside that range both return an empty string. QString() equals an
    // empty string, so a caller can't tell a missing line from a blank one by comparing.
    const QStringList lines{
        QStringLiteral("file"), QStringLiteral("conn"), QStringLiteral("dbf"), QStringLiteral("roster")};
    EXPECT_EQ(textfile::lineAt(lines, 3), QStringLiteral("roster"));
    EXPECT_EQ(textfile::lineNumber(lines, 4), QStringLiteral("roster"));
    EXPECT_EQ(textfile::lineAt(lines, 0), textfile::lineNumber(lines, 1));
    EXPECT_EQ(textfile::lineAt(lines, 4), QString());
    EXPECT_EQ(textfile::lineAt(lines, -1), QString());
    EXPECT_EQ(textfile::lineNumber(lines, 0), QString());
}

TEST_F(TextFileTest, WritesCrLfAfterEveryLineInGbk)
{
    const QString path = folder.filePath(u"dispPic/xwdata.ini");
    QDir().mkpath(folder.filePath(u"dispPic"));
    const QStringList lines{QStringLiteral("file"), QString(), QStringLiteral("学生名单")};
    ASSERT_TRUE(textfile::writeLines(path, lines).ok());
    // The empty second line still gets its own CR LF, which is why two pairs follow "file". The
    // last line is ended too, and reading back must not turn that final end into a fourth line.
    EXPECT_EQ(folder.readFile(u"dispPic/xwdata.ini"), QByteArray("file\r\n\r\n") + hex("d1a7c9fac3fbb5a5") + "\r\n");

    const Result<QStringList> back = textfile::readLines(path);
    ASSERT_TRUE(back.ok());
    EXPECT_EQ(*back, lines);
}

TEST_F(TextFileTest, RefusesTextGbkCannotHoldAndKeepsTheOldFile)
{
    folder.writeFile(u"a.ini", "old\r\n");
    const Status written = textfile::writeLines(folder.filePath(u"a.ini"), {QStringLiteral("ok"), QStringLiteral("😀")});
    ASSERT_FALSE(written.ok());
    EXPECT_TRUE(written.error().message.contains(QStringLiteral("line 1")));
    EXPECT_EQ(folder.readFile(u"a.ini"), QByteArray("old\r\n"));
}

TEST_F(TextFileTest, AMissingFileIsAnErrorNamingPathAndReason)
{
    const QString path = folder.filePath(u"missing.ini");
    const Result<QStringList> lines = textfile::readLines(path);
    ASSERT_FALSE(lines.ok());
    // The code is the plain errno value, so callers can tell a missing file from other failures
    // without reading the message.
    EXPECT_EQ(lines.error().code, ENOENT);
    EXPECT_TRUE(lines.error().message.contains(path));
    EXPECT_TRUE(lines.error().message.contains(QStringLiteral("No such file")));
}

TEST(TextMode, ExpandsLineFeedsAndKeepsEveryOtherByte)
{
    // Each row is checked in both directions. Writing puts 0d before every 0a, even when a 0d is
    // already there, so 0d0a becomes 0d0d0a; reading drops just the one 0d directly before 0a and
    // gets 0d0a back. The float row shows why binary records need this: 0a can occur inside a
    // number.
    struct Case
    {
        const char* label;
        const char* data;
        const char* disk;
    };
    // clang-format off
    const Case cases[] = {
        {"no line feed",        "0102031a",     "0102031a"},
        {"line feed",           "0a",           "0d0a"},
        {"carriage return",     "0d",           "0d"},
        {"cr before lf",        "0d0a",         "0d0d0a"},
        {"ctrl-z is data",      "1a0a1a",       "1a0d0a1a"},
        {"1.43 as float32",     "3d0ab73f",     "3d0d0ab73f"},
        {"empty",               "",             ""},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(textfile::toTextMode(hex(c.data)).toHex(), QByteArray(c.disk));
        EXPECT_EQ(textfile::fromTextMode(hex(c.disk)).toHex(), QByteArray(c.data));
    }
    // A lone CR at the end, or one not followed by LF, is read as it is.
    EXPECT_EQ(textfile::fromTextMode(hex("410d")).toHex(), QByteArray("410d"));
    // The first 0d is followed by another 0d and stays, the second stands before 0a and goes, and
    // the last 0a has no 0d to lose. Writing the result again would give 0d0d0a0d0a, so reading
    // and then writing need not restore the same file.
    EXPECT_EQ(textfile::fromTextMode(hex("0d0d0a0a")).toHex(), QByteArray("0d0a0a"));
}

TEST_F(TextFileTest, BinaryRecordsRoundTripThroughTextModeFiles)
{
    // The record holds every byte value once and then four more bytes, 260 in all. Three of them
    // are 0a, one from the loop and two from the tail, so the file grows by 3 to 263 bytes.
    QByteArray record;
    for (int i = 0; i < 256; ++i)
        record += char(i);
    record += hex("0a0a1a0d");
    const QString path = folder.filePath(u"headextract.cf");
    ASSERT_TRUE(textfile::writeTextMode(path, record).ok());
    EXPECT_EQ(folder.readFile(u"headextract.cf").size(), record.size() + 3);
    const Result<QByteArray> back = textfile::readTextMode(path);
    ASSERT_TRUE(back.ok());
    EXPECT_EQ(*back, record);
}

TEST_F(TextFileTest, AppendLineCreatesTheFileAndEndsEachLineWithCrLf)
{
    const QString path = folder.filePath(u"log.log");
    ASSERT_TRUE(textfile::appendLine(path, u"第一").ok());
    ASSERT_TRUE(textfile::appendLine(path, u"a\nb").ok());
    // A line feed inside the text is expanded as well, so "a\nb" becomes two lines in the log.
    // Each append adds 6 bytes here: four GBK bytes and CR LF, then "a" and "b" with a CR LF each.
    EXPECT_EQ(folder.readFile(u"log.log"), hex("b5dad2bb") + "\r\na\r\nb\r\n");
    EXPECT_FALSE(textfile::appendLine(path, u"😀").ok());
    // The refused emoji adds nothing, not even a line end: the size is still 6 + 6.
    EXPECT_EQ(folder.readFile(u"log.log").size(), 12);
}

TEST_F(TextFileTest, ReplaceKeepsThePermissionsOfTheOldFileAndPrivateFilesAreOwnerOnly)
{
    // The mask drops the file type bits and leaves the permissions. A failed stat gives 0, which
    // never equals the expected 0600, so a missing file fails the check.
    const auto modeOf = [&](QStringView relative) {
        struct stat st
        {
        };
        return ::stat(QFile::encodeName(folder.filePath(relative)).constData(), &st) == 0 ? st.st_mode & 0777 : 0u;
    };
    folder.writeFile(u"xwdata.udl", "old");
    // The mode is set explicitly because that of a newly written file depends on the umask.
    ASSERT_EQ(::chmod(QFile::encodeName(folder.filePath(u"xwdata.udl")).constData(), 0600), 0);
    ASSERT_TRUE(textfile::replaceFile(folder.filePath(u"xwdata.udl"), "new").ok());
    EXPECT_EQ(modeOf(u"xwdata.udl"), 0600u);
    EXPECT_EQ(folder.readFile(u"xwdata.udl"), QByteArray("new"));

    // The old file is readable by everyone here, so keeping its mode, as replaceFile does, would
    // show up as 0644. The private variant must end at 0600 both over an existing file and for
    // save.udl, which does not exist yet.
    folder.writeFile(u"cssodbc.udl", "old");
    ASSERT_EQ(::chmod(QFile::encodeName(folder.filePath(u"cssodbc.udl")).constData(), 0644), 0);
    ASSERT_TRUE(textfile::replacePrivateFile(folder.filePath(u"cssodbc.udl"), "Password=secret").ok());
    EXPECT_EQ(modeOf(u"cssodbc.udl"), 0600u);
    ASSERT_TRUE(textfile::replacePrivateFile(folder.filePath(u"save.udl"), "Password=secret").ok());
    EXPECT_EQ(modeOf(u"save.udl"), 0600u);
    EXPECT_EQ(folder.readFile(u"save.udl"), QByteArray("Password=secret"));
}

namespace {

// Write calls that fail after `budget` bytes, as a full disk does.
qsizetype g_writeBudget = 0;

// Behaves as write does on a disk that fills up: it first accepts fewer bytes than asked, which
// the caller has to continue from, and then returns -1 with errno set. The accepted part really is
// written, so a partial file exists when the failure comes.
ssize_t failingWrite(int fd, const void* data, std::size_t size)
{
    if (g_writeBudget <= 0) {
        errno = ENOSPC;
        return -1;
    }
    const std::size_t part = std::min<std::size_t>(size, static_cast<std::size_t>(g_writeBudget));
    g_writeBudget -= static_cast<qsizetype>(part);
    return ::write(fd, data, part);
}

int failingFsync(int)
{
    errno = EIO;
    return -1;
}

int failingRename(const char*, const char*)
{
    errno = EXDEV;
    return -1;
}

} // namespace

TEST_F(TextFileTest, AFailedReplaceLeavesTheOldFileAndNoTemporary)
{
    // Each row breaks one step and keeps the real calls for the others, so the failure comes after
    // the earlier steps have done their work. The reason is a piece of the system's own text for
    // the errno that the failing function sets.
    struct Case
    {
        const char* label;
        textfile::FileSystemCalls calls;
        const char* reason;
    };
    const textfile::FileSystemCalls real = textfile::systemCalls();
    const Case cases[] = {
        {"write fails half way", {failingWrite, real.fsync, real.rename}, "No space left"},
        {"flush fails", {real.write, failingFsync, real.rename}, "Input/output error"},
        {"rename fails", {real.write, real.fsync, failingRename}, "cross-device"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        folder.writeFile(u"xwcam.ini", "[ISO]old\r\n");
        // failingWrite uses the budget up, so it is set again for each case. At most 4 of the 21
        // new bytes get written before the disk is full.
        g_writeBudget = 4;
        const Status status = textfile::replaceFile(folder.filePath(u"xwcam.ini"), "[ISO]new and longer\r\n", c.calls);
        ASSERT_FALSE(status.ok());
        EXPECT_TRUE(status.error().message.contains(folder.filePath(u"xwcam.ini")));
        EXPECT_TRUE(status.error().message.contains(QString::fromUtf8(c.reason)))
            << status.error().message.toStdString();
        EXPECT_EQ(folder.readFile(u"xwcam.ini"), QByteArray("[ISO]old\r\n"));
        // Hidden files are listed too, so a leftover temporary whose name starts with a dot would
        // also be found.
        EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("xwcam.ini")});
    }
}

TEST_F(TextFileTest, AReadOnlyFolderRefusesTheReplace)
{
    // Permission bits do not stop root, so the replace would succeed and the test would fail for
    // no reason.
    if (::geteuid() == 0)
        GTEST_SKIP() << "root writes into read-only folders";
    folder.writeFile(u"ro/a.ini", "old");
    const QByteArray dir = QFile::encodeName(folder.filePath(u"ro"));
    ASSERT_EQ(::chmod(dir.constData(), 0555), 0);
    // The outcome is kept and the folder made writable again before any assertion, because a
    // failing ASSERT returns at once and would leave the folder read-only.
    const Status status = textfile::replaceFile(folder.filePath(u"ro/a.ini"), "new");
    ::chmod(dir.constData(), 0755);
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.error().code, EACCES);
    EXPECT_EQ(folder.readFile(u"ro/a.ini"), QByteArray("old"));
}

TEST_F(TextFileTest, AFolderInTheWayIsNotReplaced)
{
    folder.makeFolder(u"temp.dbf");
    const Status status = textfile::replaceFile(folder.filePath(u"temp.dbf"), "x");
    ASSERT_FALSE(status.ok());
    // Both directions are covered: a folder is neither replaced by a file nor read as one.
    EXPECT_EQ(status.error().code, EISDIR);
    EXPECT_FALSE(textfile::readBytes(folder.filePath(u"temp.dbf")).ok());
}

TEST_F(TextFileTest, ASettingsFileOfTenMegabytesIsRefusedUnread)
{
    // One line of 10 MB, as a damaged or hostile settings file may hold.
    const QByteArray huge = "[JPG品质]" + QByteArray(10 * 1024 * 1024, 'x');
    folder.writeFile(u"xwcam.ini", huge);
    const QString path = folder.filePath(u"xwcam.ini");
    const Result<QStringList> lines = textfile::readLines(path);
    ASSERT_FALSE(lines.ok());
    EXPECT_EQ(lines.error().code, EFBIG);
    EXPECT_TRUE(lines.error().message.contains(path)) << lines.error().message.toStdString();
    // The same bound holds for text mode files, so both readers must report EFBIG for this file.
    const Result<QByteArray> textMode = textfile::readTextMode(path);
    ASSERT_FALSE(textMode.ok());
    EXPECT_EQ(textMode.error().code, EFBIG);

    // Up to the bound a settings file reads; other files read at any size.
    folder.writeFile(u"edge.ini", QByteArray(textfile::MaxSettingsFileBytes, 'a'));
    // The bound is inclusive: a file of exactly MaxSettingsFileBytes without a line end reads as
    // one line. valueOr turns a failed read into an empty list, so a refusal shows as size 0 and
    // not as access to a missing value.
    EXPECT_EQ(textfile::readLines(folder.filePath(u"edge.ini")).valueOr({}).size(), 1);
    EXPECT_EQ(textfile::readBytes(path).valueOr({}).size(), huge.size());
}
