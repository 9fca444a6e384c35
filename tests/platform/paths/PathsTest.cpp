/*
 * Checks how paths written the Windows way are turned into places on a Linux disk. The first test
 * pins where the program folder comes from: an environment variable, or else the folder of the
 * executable. Most others create a ProgramFolder, which points that variable at a temporary
 * folder, and then look up names, normalise folders or probe them there. The last ones cover plain
 * file names and the private work folder. Since the variable belongs to the whole process, the
 * order of setting and restoring it matters.
 */
#include "platform/paths/Paths.h"

#include "tests/support/ProgramFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace platform;
using testsupport::ProgramFolder;

TEST(ProgramDir, FollowsTheVariableAndComesBackToTheExecutableFolder)
{
    // Finds the fallback folder with the variable taken away for a moment, then puts back a value
    // that was set, so the test gives the same answer however it was started.
    const QString executableFolder = [] {
        const QByteArray saved = qgetenv(paths::ProgramDirVariable);
        qunsetenv(paths::ProgramDirVariable);
        const QString dir = paths::programDir();
        if (!saved.isEmpty())
            qputenv(paths::ProgramDirVariable, saved);
        return dir;
    }();
    // On Linux /proc/self/exe links to the running program, which gives a second way to the same
    // folder without using the code under test.
    EXPECT_EQ(executableFolder,
              QFileInfo(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath()).absolutePath());

    {
        // The fixture sets the variable while it lives and puts the earlier value back at the
        // closing brace. exeDir is the same folder as programDir with a slash at the end.
        ProgramFolder folder(ProgramFolder::Contents::Empty);
        EXPECT_EQ(paths::programDir(), folder.path());
        EXPECT_EQ(paths::exeDir(), folder.path() + u'/');
    }
    // A relative value counts from the executable's folder and not from the current directory, and
    // its backslash becomes a slash. The folder need not exist.
    qputenv(paths::ProgramDirVariable, "demo\\app");
    EXPECT_EQ(paths::programDir(), executableFolder + QStringLiteral("/demo/app"));
    qputenv(paths::ProgramDirVariable, "/opt/xw/app/");
    EXPECT_EQ(paths::programDir(), QStringLiteral("/opt/xw/app"));
    EXPECT_EQ(paths::exeDir(), QStringLiteral("/opt/xw/app/"));
    qunsetenv(paths::ProgramDirVariable);
}

TEST(Paths, LegacyNamesAreFoundWhateverTheirCase)
{
    ProgramFolder folder(ProgramFolder::Contents::Empty);
    // Folder and file both have mixed case on disk, so the lookups below succeed only if each part
    // of the path is matched by itself and comes back in its spelling on disk.
    folder.writeFile(u"dispPic/xwdata.ini", "x");
    folder.writeFile(u"XWOriginal/Photo.JPG", "x");

    EXPECT_EQ(paths::inProgramDir(u"disppic\\xwdata.ini"), folder.path() + QStringLiteral("/dispPic/xwdata.ini"));
    EXPECT_EQ(paths::inProgramDir(u"DISPPIC/XWDATA.INI"), folder.path() + QStringLiteral("/dispPic/xwdata.ini"));
    EXPECT_EQ(paths::inProgramDir(u"xworiginal\\photo.jpg"), folder.path() + QStringLiteral("/XWOriginal/Photo.JPG"));
    // A name not there yet keeps its spelling, below a found folder too.
    EXPECT_EQ(paths::inProgramDir(u"disppic\\New.ini"), folder.path() + QStringLiteral("/dispPic/New.ini"));
    // A slash at the end survives the lookup, also for a folder that does not exist yet.
    EXPECT_EQ(paths::inProgramDir(u"xwPhoto\\"), folder.path() + QStringLiteral("/xwPhoto/"));
    // Unlike inProgramDir, which returns a path to create, findEntry answers a missing name with
    // an empty string.
    EXPECT_EQ(paths::findEntry(folder.path(), u"nothing"), QString());
}

TEST(Paths, WindowsProgramNamesFindTheirProgram)
{
    ProgramFolder folder(ProgramFolder::Contents::Empty);
    folder.writeFile(u"sheetconv", "x");
    folder.writeFile(u"rurEdezu", "x");
    // The ".exe" is dropped whatever its case, and what remains is matched without case:
    // "RurEdezu.EXE" finds "rurEdezu". A program that is not there still gets its path without the
    // ending, as printcard shows.
    EXPECT_EQ(paths::executablePath(u"sheetconv.exe"), folder.filePath(u"sheetconv"));
    EXPECT_EQ(paths::executablePath(u"RurEdezu.EXE"), folder.filePath(u"rurEdezu"));
    EXPECT_EQ(paths::executablePath(u"printcard.exe"), folder.filePath(u"printcard"));
}

TEST(Paths, AnExactSpellingWinsOverAnotherCase)
{
    ProgramFolder folder(ProgramFolder::Contents::Empty);
    // Needs a file system that tells case apart, since both files must exist side by side. Asking
    // for each spelling shows that the result does not depend on which entry is listed first.
    folder.writeFile(u"a/PIC.jpg", "upper");
    folder.writeFile(u"a/pic.jpg", "lower");
    EXPECT_EQ(paths::findEntry(folder.filePath(u"a"), u"pic.jpg"), folder.filePath(u"a/pic.jpg"));
    EXPECT_EQ(paths::findEntry(folder.filePath(u"a"), u"PIC.jpg"), folder.filePath(u"a/PIC.jpg"));
}

TEST(Paths, JoinUsesOneSlashAndAcceptsBackslashes)
{
    // Edge cases of the table: slashes on both sides of the joint shrink to one, an empty base
    // leaves the name relative instead of adding a slash, an empty name adds nothing to the base,
    // and the base "/" gives "/tmp" and not "//tmp".
    struct Case
    {
        const char16_t* base;
        const char16_t* name;
        const char16_t* joined;
    };
    // clang-format off
    const Case cases[] = {
        {u"/app",       u"xwip.ini",          u"/app/xwip.ini"},
        {u"/app/",      u"xwip.ini",          u"/app/xwip.ini"},
        {u"/app//",     u"/xwip.ini",         u"/app/xwip.ini"},
        {u"D:\\photos\\", u"2024\\a.jpg",     u"D:/photos/2024/a.jpg"},
        {u"",           u"a.jpg",             u"a.jpg"},
        {u"/app",       u"",                  u"/app"},
        {u"/",          u"tmp",               u"/tmp"},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.base).toStdString());
        EXPECT_EQ(paths::join(QStringView(c.base), QStringView(c.name)), QString::fromUtf16(c.joined));
    }
}

TEST(Paths, ExtensionsCompareWithoutCase)
{
    // The extension may be given with or without its dot, but the file name must have a real one:
    // "ajpg" does not count as a jpg. An empty extension matches nothing here.
    EXPECT_TRUE(paths::hasExtension(u"A.JPG", u".jpg"));
    EXPECT_TRUE(paths::hasExtension(u"a.jpg", u"JPG"));
    EXPECT_FALSE(paths::hasExtension(u"ajpg", u"jpg"));
    EXPECT_FALSE(paths::hasExtension(u"a.jpeg", u".jpg"));
    EXPECT_FALSE(paths::hasExtension(u"a.jpg", u""));
}

TEST(Paths, SystemRootIsMadeInTheProgramFolder)
{
    ProgramFolder folder(ProgramFolder::Contents::Empty);
    // The folder is new and empty, so the directory found below was made by this call.
    const Result<QString> root = paths::systemRoot();
    ASSERT_TRUE(root.ok()) << root.error().message.toStdString();
    EXPECT_EQ(*root, folder.path() + QStringLiteral("/sysroot/"));
    EXPECT_TRUE(QFileInfo(*root).isDir());
}

// Every way a settings file or a box may write a folder comes out as one
// absolute folder with one trailing "/".
TEST(Paths, FoldersTakeOneFormHoweverTheyAreWritten)
{
    ProgramFolder folder(ProgramFolder::Contents::Empty);
    const QString program = folder.path();
    // The text as a user or a settings file gives it, and the folder expected from it.
    struct Case
    {
        QString written;
        QString normal;
    };
    // Relative names count from the program folder. Drive C: is mapped to the sysroot folder, so
    // "c:" alone is its top, while "D:" gets no such mapping and becomes a folder of that name
    // below the program folder. Blanks around the text are cut off and ".." is resolved. Text of
    // blanks alone gives an empty string and not the program folder, so callers can tell that no
    // folder was named.
    const Case cases[] = {
        {u"/srv/photos/"_qs, u"/srv/photos/"_qs},
        {u"/srv/photos"_qs, u"/srv/photos/"_qs},
        {u"\\srv\\photos\\"_qs, u"/srv/photos/"_qs},
        {u"  /srv/photos//day1/../day2  "_qs, u"/srv/photos/day2/"_qs},
        {u"xwPhoto"_qs, program + u"/xwPhoto/"_qs},
        {u"自动命名"_qs, program + u"/自动命名/"_qs},
        {u".\\photos\\"_qs, program + u"/photos/"_qs},
        {u"C:\\Program Files\\照片\\"_qs, program + u"/sysroot/Program Files/照片/"_qs},
        {u"c:"_qs, program + u"/sysroot/"_qs},
        {u"D:\\xwPhoto\\"_qs, program + u"/D:/xwPhoto/"_qs},
        {u"/"_qs, u"/"_qs},
        {u"   "_qs, QString()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(paths::normalizeFolder(c.written), c.normal) << c.written.toStdString();
}

TEST(Paths, AFolderForFilesExistsAndTakesThem)
{
    ProgramFolder folder(ProgramFolder::Contents::Empty);
    const QString photos = folder.makeFolder(u"photos");
    folder.writeFile(u"plain", "x");
    EXPECT_TRUE(paths::checkWritableFolder(photos));
    EXPECT_TRUE(paths::checkWritableFolder(photos + u'/'));
    EXPECT_TRUE(QDir(photos).isEmpty()) << "the probe leaves nothing behind";
    // A missing folder, a plain file and an empty name get the same kind of answer, a message
    // saying that it does not exist.
    for (const QString& unfit : {folder.filePath(u"gone"), folder.filePath(u"plain"), QString()}) {
        const Status checked = paths::checkWritableFolder(unfit);
        ASSERT_FALSE(checked) << unfit.toStdString();
        EXPECT_TRUE(checked.error().message.contains(u"不存在"_qs));
        EXPECT_TRUE(checked.error().message.contains(unfit));
    }
}

TEST(PlainFileName, RefusesEveryNameThatLeavesItsFolder)
{
    struct Case
    {
        const char* label;
        QString name;
        const char* reason; // empty: accepted
    };
    // The expected reason is a part of the message. Two dots in a row are refused even inside a
    // name such as "a..jpg", while single dots are fine. "..\b.jpg" breaks two rules, and the
    // message must name the backslash. The delete character 0x7F counts as a control character, as
    // do the line break and NUL.
    const Case cases[] = {
        {"ordinary", QStringLiteral("XWpic00001.jpg"), ""},
        {"chinese", QStringLiteral("张三_1.jpg"), ""},
        {"dots inside", QStringLiteral("a.b.c.jpg"), ""},
        {"empty", QString(), "文件名为空"},
        {"slash", QStringLiteral("a/b.jpg"), "\"/\""},
        {"backslash", QStringLiteral("..\\b.jpg"), "\"\\\""},
        {"drive", QStringLiteral("c:b.jpg"), "\":\""},
        {"parent", QStringLiteral(".."), "\"..\""},
        {"this folder", QStringLiteral("."), "\".\""},
        {"dots in name", QStringLiteral("a..jpg"), "\"..\""},
        {"line break", QStringLiteral("a\nb.jpg"), "控制字符"},
        {"nul", QString(QChar(0)) + QStringLiteral("a.jpg"), "控制字符"},
        {"delete", QStringLiteral("a\x7f.jpg"), "控制字符"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const Status status = paths::checkPlainFileName(c.name);
        // An empty reason marks a name that must be accepted, so there is no message to look at.
        if (*c.reason == '\0') {
            EXPECT_TRUE(status.ok()) << status.error().message.toStdString();
            continue;
        }
        ASSERT_FALSE(status.ok());
        EXPECT_TRUE(status.error().message.contains(QString::fromUtf8(c.reason)))
            << status.error().message.toStdString();
    }
}

TEST(WorkDir, IsPrivateAndHandsOutCleanFiles)
{
    const Result<QString> dir = paths::workDir();
    ASSERT_TRUE(dir.ok()) << dir.error().message.toStdString();
    // Masks out the read bits for the group and for others; both must be off, as work files may
    // hold people's pictures.
    EXPECT_EQ(QFileInfo(*dir).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther),
              QFileDevice::Permissions());
    // A second call must return the same folder, or files handed from one step to the next would
    // not be found.
    EXPECT_EQ(*paths::workDir(), *dir);

    const Result<QString> file = paths::freshWorkFile(u"work.bmp");
    ASSERT_TRUE(file.ok());
    // Plays a file left by an earlier run. Asking for the name again must return the same path
    // with the old file gone, so a step that fails to write cannot pass off the old content as its
    // own.
    QFile stale(*file);
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.write("left over");
    stale.close();
    EXPECT_EQ(*paths::freshWorkFile(u"work.bmp"), *file);
    EXPECT_FALSE(QFileInfo::exists(*file));

    // The name must stay inside the work folder, so one that climbs out is refused and no path is
    // returned.
    EXPECT_FALSE(paths::freshWorkFile(u"../escape.bmp").ok());
}
