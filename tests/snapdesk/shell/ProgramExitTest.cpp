// The program after real work: started as its own process on a program
// folder, it shoots once and is closed by "退出系统"; it must then end by
// itself with status 0, its shot's temporaries deleted.
#include "tests/support/ProgramFolder.h"

#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

namespace {

TEST(ProgramExit, EndsWithStatusZeroAfterAShot)
{
    testsupport::ProgramFolder folder;
    const QString photos = folder.makeFolder(u"photos") + u'/';
    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"QT_QPA_PLATFORM"_qs, u"offscreen"_qs);
    env.insert(u"XW_PROGRAM_DIR"_qs, folder.path());
    program.setProcessEnvironment(env);
    program.setProcessChannelMode(QProcess::ForwardedChannels);
    program.start(QStringLiteral(XW_SHOT_EXIT_DRIVER), {photos});
    ASSERT_TRUE(program.waitForStarted());
    const bool ended = program.waitForFinished(60000);
    if (!ended) {
        program.kill();
        program.waitForFinished();
    }
    ASSERT_TRUE(ended) << "the program did not end after its main window closed";
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
    EXPECT_TRUE(QFile::exists(photos + u"XWpic_00001.jpg"_qs)) << "the shot was saved";
    EXPECT_FALSE(folder.exists(u"_temp_shotoriginal_pic.jpg"));
    EXPECT_FALSE(folder.exists(u"_temp_headextract_pic.jpg"));
}

} // namespace
