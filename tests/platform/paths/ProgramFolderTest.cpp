/*
 * Tests the ProgramFolder helper that other tests rely on. The fixture builds a tiny template
 * folder and names it in an environment variable, which has to happen before a ProgramFolder is
 * created, because the helper copies from there. The tests then check the copy, the program folder
 * variable during and after the helper's life, and the empty variant.
 */
#include "tests/support/ProgramFolder.h"

#include "platform/paths/Paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using testsupport::ProgramFolder;

namespace {

// Points the fixture at a small stand-in for the build's program folder.
class ProgramFolderCopy : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_savedTemplate = qgetenv("XW_APP_TEMPLATE_DIR");
        qputenv("XW_APP_TEMPLATE_DIR", QFile::encodeName(m_template.path()));
        write(u"dispPic/xwcam.ini", "[ISO]1\r\n");
        // A library under its versioned name with a link to it, and a script that can be executed:
        // the two things a plain copy of file contents would lose.
        write(u"libtool.so.1", "ELF");
        write(u"snapdesk", "#!");
        QFile(m_template.filePath(QStringLiteral("snapdesk")))
            .setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        // The target is relative, so the link stays valid inside a copy of the folder.
        ASSERT_TRUE(QFile::link(QStringLiteral("libtool.so.1"), m_template.filePath(QStringLiteral("libtool.so"))));
    }

    void TearDown() override { qputenv("XW_APP_TEMPLATE_DIR", m_savedTemplate); }

    // Creates the folders on the way. It has to return void because ASSERT_TRUE leaves with a bare
    // return, which ends this helper but not the test that called it.
    void write(QStringView relative, const QByteArray& bytes)
    {
        const QString path = m_template.filePath(relative.toString());
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    QTemporaryDir m_template;
    QByteArray m_savedTemplate;
};

} // namespace

TEST_F(ProgramFolderCopy, CopiesTheBuildAndPointsTheProgramsAtTheCopy)
{
    const QByteArray before = qgetenv(platform::paths::ProgramDirVariable);
    {
        ProgramFolder folder;
        EXPECT_EQ(platform::paths::programDir(), folder.path());
        EXPECT_EQ(folder.readFile(u"dispPic\\xwcam.ini"), QByteArray("[ISO]1\r\n"));
        EXPECT_TRUE(QFileInfo(folder.filePath(u"snapdesk")).isExecutable());
        // The copied link must lead to the library in the copy; a link back to the template would
        // let a test reach the build's own files.
        EXPECT_EQ(QFileInfo(folder.filePath(u"libtool.so")).symLinkTarget(), folder.filePath(u"libtool.so.1"));
        EXPECT_EQ(folder.readFile(u"libtool.so"), QByteArray("ELF"));

        // A test may change its settings without touching the build's.
        folder.writeFile(u"dispPic/xwcam.ini", "[ISO]2\r\n");
        QFile original(m_template.filePath(QStringLiteral("dispPic/xwcam.ini")));
        ASSERT_TRUE(original.open(QIODevice::ReadOnly));
        EXPECT_EQ(original.readAll(), QByteArray("[ISO]1\r\n"));
    }
    // The inner block has ended the helper's life, so the variable must hold its earlier value
    // again.
    EXPECT_EQ(qgetenv(platform::paths::ProgramDirVariable), before);
}

TEST_F(ProgramFolderCopy, StartsEmptyWhenAsked)
{
    ProgramFolder folder(ProgramFolder::Contents::Empty);
    EXPECT_TRUE(QDir(folder.path()).isEmpty());
    EXPECT_EQ(folder.makeFolder(u"UDLBAK"), folder.path() + QStringLiteral("/UDLBAK"));
    folder.writeGbkLines(u"UDLBAK/xwdata.ini", {QStringLiteral("file"), QStringLiteral("名单")});
    // Lines are written as GBK with CR LF after each, the last included: the two Chinese
    // characters become the four bytes C3 FB B5 A5, where UTF-8 would take six.
    EXPECT_EQ(folder.readFile(u"UDLBAK/xwdata.ini"), QByteArray("file\r\n\xc3\xfb\xb5\xa5\r\n"));
}
