#include "photorelay/ListenerSettings.h"

#include "tests/support/ProgramFolder.h"

#include <gtest/gtest.h>

using namespace photorelay;

TEST(ListenerSettings, MissingFileGivesTheDefaults)
{
    testsupport::ProgramFolder folder(testsupport::ProgramFolder::Contents::Empty);
    const ListenerSettings settings = readListenerSettings(folder.filePath(u"photorelay.ini"));
    EXPECT_EQ(settings.address, QStringLiteral("127.0.0.1"));
    EXPECT_EQ(settings.port, 9080);
    EXPECT_EQ(settings.maxPhotoBytes, 16777216);
    EXPECT_EQ(settings.readTimeoutMs, 30000);
    EXPECT_EQ(settings.pauseMs, 5000);
}

TEST(ListenerSettings, ReadsTheListenerSectionAndRefusesValuesOutOfRange)
{
    testsupport::ProgramFolder folder(testsupport::ProgramFolder::Contents::Empty);
    folder.writeGbkLines(u"photorelay.ini",
                         {QStringLiteral("[Listener]"),
                          QStringLiteral("Address = 192.168.1.20"),
                          QStringLiteral("port=9100"),
                          QStringLiteral("MaxPhotoBytes=-1"),
                          QStringLiteral("ReadTimeoutMs=0"),
                          QStringLiteral("PauseMs=0")});
    const ListenerSettings settings = readListenerSettings(folder.filePath(u"photorelay.ini"));
    EXPECT_EQ(settings.address, QStringLiteral("192.168.1.20"));
    EXPECT_EQ(settings.port, 9100);
    EXPECT_EQ(settings.maxPhotoBytes, 16777216) << "a negative limit keeps the default";
    EXPECT_EQ(settings.readTimeoutMs, 30000) << "a read must be able to wait";
    EXPECT_EQ(settings.pauseMs, 0);

    folder.writeGbkLines(u"photorelay.ini", {QStringLiteral("[listener]"), QStringLiteral("Port=70000")});
    EXPECT_EQ(readListenerSettings(folder.filePath(u"photorelay.ini")).port, 9080);
}
