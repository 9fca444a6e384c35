/*
 * Checks how readListenerSettings() fills its settings from an ini file: a missing file, a missing
 * key or a value out of range gives the default, and other values are taken as written. Each test
 * uses a folder of its own, so no real configuration is read.
 */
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
    EXPECT_EQ(settings.requestTimeoutMs, 30000);
    EXPECT_EQ(settings.pauseMs, 5000);
    EXPECT_EQ(settings.maxConnections, 600);
    EXPECT_EQ(settings.maxConnectionsPerAddress, 60);
    EXPECT_EQ(settings.maxBufferedBytes, 64 * 1024 * 1024);
}

// The spelling varies on purpose: section and key names match in any case, and spaces around the
// equals sign are dropped. Zero is refused for the timeout, the connections per address and the
// buffer, but is valid for the pause, where it means no waiting.
TEST(ListenerSettings, ReadsTheListenerSectionAndRefusesValuesOutOfRange)
{
    testsupport::ProgramFolder folder(testsupport::ProgramFolder::Contents::Empty);
    folder.writeGbkLines(u"photorelay.ini",
                         {QStringLiteral("[Listener]"),
                          QStringLiteral("Address = 192.168.1.20"),
                          QStringLiteral("port=9100"),
                          QStringLiteral("MaxPhotoBytes=-1"),
                          QStringLiteral("RequestTimeoutMs=0"),
                          QStringLiteral("PauseMs=0"),
                          QStringLiteral("MaxConnections=40"),
                          QStringLiteral("MaxConnectionsPerAddress=0"),
                          QStringLiteral("MaxBufferedBytes=0")});
    const ListenerSettings settings = readListenerSettings(folder.filePath(u"photorelay.ini"));
    EXPECT_EQ(settings.address, QStringLiteral("192.168.1.20"));
    EXPECT_EQ(settings.port, 9100);
    EXPECT_EQ(settings.maxPhotoBytes, 16777216) << "a negative limit keeps the default";
    EXPECT_EQ(settings.requestTimeoutMs, 30000) << "a request must be able to arrive";
    EXPECT_EQ(settings.pauseMs, 0);
    EXPECT_EQ(settings.maxConnections, 40);
    EXPECT_EQ(settings.maxConnectionsPerAddress, 60) << "a peer must be able to connect";
    EXPECT_EQ(settings.maxBufferedBytes, 64 * 1024 * 1024) << "no request could be held";

    // 70000 is above the highest TCP port, 65535, so the default stays.
    folder.writeGbkLines(u"photorelay.ini", {QStringLiteral("[listener]"), QStringLiteral("Port=70000")});
    EXPECT_EQ(readListenerSettings(folder.filePath(u"photorelay.ini")).port, 9080);
    // Rewriting the file replaces the bad port. A limit of 8 is taken where 0 was refused above,
    // so small values as such are fine.
    folder.writeGbkLines(u"photorelay.ini",
                         {QStringLiteral("[listener]"), QStringLiteral("MaxConnectionsPerAddress=8")});
    EXPECT_EQ(readListenerSettings(folder.filePath(u"photorelay.ini")).maxConnectionsPerAddress, 8);
}
